// The three ways of filling the store (a load run of files, a range of an
// archive, a live pass) share one guard and one reset: none starts while
// another holds the store, and each leaves every view showing what it
// filled, nothing of the fill before it.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../cli/stand_in_tnc.h"
#include "archive/archive.h"
#include "live/live_session.h"
#include "synth.h"
#include "ui/chart_window.h"
#include "ui/connect_dialog.h"
#include "ui/main_window_archive.h"
#include "ui/store_controller.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

Q_DECLARE_METATYPE(orlisk::ui::StoreSource)

namespace {

constexpr std::int64_t kStart = 1781000000;  // 2026-06-09 10:13:20 UTC

// Each source fills records of its own runtimes, so that whose records the
// store holds is plain: files 10.., the archive 20.., a live pass 30...
constexpr int kFileBeacons = 3, kArchiveBeacons = 4, kLiveBeacons = 5;

// Frames that announce no telemetry ID: after any of these fills the
// Mask/Telemetry lists are empty, whatever an earlier load showed there.
synth::BeaconValues beacon(int runtime) {
    synth::BeaconValues v;
    v.runtime = static_cast<std::uint16_t>(runtime);
    std::fill(std::begin(v.mask), std::end(v.mask), std::uint8_t{0});
    return v;
}

std::string kissFrames(int firstRuntime, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) synth::appendKissFrame(s, 0, synth::beaconAx25(beacon(firstRuntime + i)));
    return s;
}

QString writeArchive(const QDir& dir) {
    const QString path = dir.filePath("mission.sqlite");
    std::string error;
    auto a = MissionArchive::open(path.toStdString(), ArchiveAccess::Write, error);
    if (!a || !a->beginImport(ArchiveSourceKind::File, "test", error)) qFatal("%s", error.c_str());
    for (int i = 0; i < kArchiveBeacons; ++i)
        if (!a->addFrame(synth::beaconAx25(beacon(20 + i)), synth::dateTimeText(kStart + 60 * i), nullptr,
                         error))
            qFatal("%s", error.c_str());
    if (!a->commitImport(error)) qFatal("%s", error.c_str());
    return path;
}

QString name(StoreSource s) {
    switch (s) {
        case StoreSource::Files:
            return QStringLiteral("files");
        case StoreSource::Archive:
            return QStringLiteral("archive");
        case StoreSource::Live:
            return QStringLiteral("live");
    }
    return {};
}

// What a fill leaves in the store and where exports go: compared whole
// before and after a refused start.
struct Snapshot {
    int records = 0;
    double firstRuntime = -1, lastRuntime = -1;
    std::string input;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const AppState& s) {
    Snapshot out{s.store.recordCount(), -1, -1, s.load.currentInputPath};
    if (out.records > 0) {
        out.firstRuntime = s.store.record(1).values[0];
        out.lastRuntime = s.store.record(out.records).values[0];
    }
    return out;
}

char* toString(const Snapshot& s) {
    return QTest::toString(QStringLiteral("%1 records (%2..%3) from %4")
                               .arg(s.records)
                               .arg(s.firstRuntime)
                               .arg(s.lastRuntime)
                               .arg(QString::fromStdString(s.input)));
}

// A window and one input of each kind. A live pass runs against a stand-in
// TNC on loopback that sends its beacons and then keeps the link open.
struct Bench {
    QTemporaryDir dir;
    QString kiss;
    QString archive;
    WindowUnderTest t;
    std::unique_ptr<orlisk::test::StandInTnc> tnc;

    Bench() {
        kiss = writeFile(QDir(dir.path()), "pass.kss", kissFrames(10, kFileBeacons));
        archive = writeArchive(QDir(dir.path()));
        archiveMenu().chooseRange = [](const QString&, std::int64_t, auto) {
            return std::optional<ArchiveRangeChoice>(ArchiveRangeChoice{});
        };
    }
    ~Bench() { stopLive(); }

    MainWindow& w() { return *t.window; }
    ArchiveMenu& archiveMenu() { return *w().findChild<ArchiveMenu*>(QStringLiteral("ArchiveMenu")); }

    // Starts the source; a live pass is left running, with its beacons in.
    void start(StoreSource s) {
        switch (s) {
            case StoreSource::Files:
                w().runLoadOfFiles({kiss});
                return;
            case StoreSource::Archive:
                archiveMenu().openArchive(archive);
                return;
            case StoreSource::Live: {
                auto tnc = std::make_unique<orlisk::test::StandInTnc>(
                    std::vector<orlisk::test::StandInTnc::Session>{[](auto& c) {
                        c.send(kissFrames(30, kLiveBeacons));
                        c.wait(60000);
                    }});
                ConnectChoice c;
                c.target.host = QStringLiteral("127.0.0.1");
                c.target.port = tnc->port();
                c.captureFolder = dir.filePath("captures");
                const live::LiveSession* running = w().liveSession();
                w().connectToTnc(c);
                // Refused: the stand-in is not wanted, and a pass that runs is not ours.
                if (w().liveSession() == nullptr || w().liveSession() == running) return;
                this->tnc = std::move(tnc);
                // The view catches up a moment after the store.
                QTRY_COMPARE_WITH_TIMEOUT(w().findChild<QLineEdit*>("RecordCounter")->text(),
                                          QStringLiteral("#%1 / %1").arg(kLiveBeacons), 10000);
                return;
            }
        }
    }
    void stopLive() {
        w().disconnectFromTnc();
        tnc.reset();
    }

    // The records and export name the source alone gives.
    Snapshot expected(StoreSource s) const {
        switch (s) {
            case StoreSource::Files:
                return {kFileBeacons, 10, 10 + kFileBeacons - 1, QFile::encodeName(kiss).toStdString()};
            case StoreSource::Archive:
                return {kArchiveBeacons, 20, 20 + kArchiveBeacons - 1,
                        QFile::encodeName(archive).toStdString()};
            case StoreSource::Live:
                return {kLiveBeacons, 30, 30 + kLiveBeacons - 1, {}};  // the capture's name is the clock's
        }
        return {};
    }

    // Runs `during` while the source holds the store: inside the file run's
    // event pump, inside the archive's range dialog, or during the pass.
    void whileHeldBy(StoreSource s, const std::function<void()>& during) {
        bool ran = false;
        auto once = [&] {
            if (ran) return;
            ran = true;
            during();
        };
        switch (s) {
            case StoreSource::Files:
                t.seam.onPump = once;
                start(s);
                t.seam.onPump = nullptr;
                break;
            case StoreSource::Archive: {
                auto range = archiveMenu().chooseRange;
                archiveMenu().chooseRange = [&](const QString& p, std::int64_t n, auto span) {
                    once();
                    return range(p, n, span);
                };
                start(s);
                archiveMenu().chooseRange = range;
                break;
            }
            case StoreSource::Live:
                start(s);
                once();
                stopLive();
                break;
        }
        QVERIFY2(ran, qPrintable(name(s)));
    }
};

// The items that start a fill, by object name.
const char* const kStartItems[] = {"OpenKissfile", "OpenSatnogsCsv", "OpenArchive", "ConnectTnc"};

void compareInput(const Snapshot& got, const Snapshot& want) {
    if (want.input.empty()) {
        QCOMPARE(Snapshot({got.records, got.firstRuntime, got.lastRuntime, {}}), want);
        QVERIFY2(QByteArray::fromStdString(got.input).endsWith(".kss"), got.input.c_str());
    } else {
        QCOMPARE(got, want);
    }
}

}  // namespace

class StoreFillTest : public QObject {
    Q_OBJECT

    QTemporaryDir settings_;

    static void sourcePairs() {
        QTest::addColumn<StoreSource>("holder");
        QTest::addColumn<StoreSource>("other");
        for (StoreSource h : {StoreSource::Files, StoreSource::Archive, StoreSource::Live})
            for (StoreSource o : {StoreSource::Files, StoreSource::Archive, StoreSource::Live})
                QTest::addRow("%s during %s", qPrintable(name(o)), qPrintable(name(h))) << h << o;
    }

private slots:
    void initTestCase() {
        QVERIFY(settings_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    }

    void noFillStartsWhileAnotherHoldsTheStore_data() { sourcePairs(); }
    void noFillStartsWhileAnotherHoldsTheStore() {
        QFETCH(StoreSource, holder);
        QFETCH(StoreSource, other);
        Bench b;
        // The other source on its own fills the store: a refusal below is the guard's doing.
        b.start(other);
        compareInput(snapshot(*b.t.state), b.expected(other));
        if (other == StoreSource::Live) b.stopLive();

        Snapshot before;
        b.whileHeldBy(holder, [&] {
            for (const char* item : kStartItems)
                QVERIFY2(!b.w().findChild<QAction*>(item)->isEnabled(), item);
            QVERIFY(!b.w().recentFilesMenu()->menuAction()->isEnabled());
            QVERIFY(!b.w().acceptDrops());
            before = snapshot(*b.t.state);
            const QString status = b.w().statusText();
            b.start(other);
            QCOMPARE(snapshot(*b.t.state), before);
            QCOMPARE(b.w().statusText(), status);
        });
        QCOMPARE(b.w().findChild<QAction*>("DisconnectTnc")->isEnabled(), false);
        // The holder's fill went on to its end untouched, and the store is free again.
        compareInput(snapshot(*b.t.state), b.expected(holder));
        for (const char* item : kStartItems) QVERIFY2(b.w().findChild<QAction*>(item)->isEnabled(), item);
        QVERIFY(b.w().acceptDrops());
        QVERIFY(!b.w().storeController().busy());
    }

    void eachFillLeavesEveryViewFresh_data() {
        QTest::addColumn<StoreSource>("source");
        for (StoreSource s : {StoreSource::Files, StoreSource::Archive, StoreSource::Live})
            QTest::newRow(qPrintable(name(s))) << s;
    }
    void eachFillLeavesEveryViewFresh() {
        QFETCH(StoreSource, source);
        Bench b;
        MainWindow& w = b.w();
        // An earlier load whose frames announce telemetry IDs, on another field.
        const QString earlier = writeKissLog(QDir(b.dir.path()), "earlier.kss", 7, kStart + 86400);
        w.runLoadOfFiles({earlier});
        auto* idList = w.findChild<QListWidget*>("IdList");
        auto* idLines = w.findChild<QListWidget*>("IdLines");
        QVERIFY(idList->count() > 0 && idLines->count() > 0);
        QCOMPARE(w.findChild<QLineEdit*>("RecordCounter")->text(), QStringLiteral("#1 / 7"));
        w.openChartWindow();

        b.start(source);
        const Snapshot want = b.expected(source);
        compareInput(snapshot(*b.t.state), want);
        // A load shows its first record, a live pass its newest.
        const bool newest = source == StoreSource::Live;
        QCOMPARE(w.valueBox(0)->text(), QString::number(newest ? want.lastRuntime : want.firstRuntime));
        QCOMPARE(w.findChild<QLineEdit*>("RecordCounter")->text(),
                 QStringLiteral("#%1 / %2").arg(newest ? want.records : 1).arg(want.records));
        QCOMPARE(idList->count(), 0);
        QCOMPARE(idLines->count(), 0);
        QCOMPARE(w.findChild<QLabel*>("MaskLabel")->text(), QStringLiteral("00 00 00 00 00 00 00 00 00 00 "));
        QCOMPARE(w.chart()->drawing().rowCount, want.records);
        QCOMPARE(w.chartWindow()->chart()->source()->recordCount(), want.records);
        const QString input = QFile::decodeName(QByteArray::fromStdString(b.t.state->load.currentInputPath));
        QVERIFY2(w.statusText().contains(input) || w.statusText().startsWith("connected to"),
                 qPrintable(w.statusText()));
        QVERIFY2(!w.statusText().contains("earlier.kss"), qPrintable(w.statusText()));
        // An archive range decodes no frame for the decode dump: the earlier one is gone.
        if (source == StoreSource::Archive) QVERIFY(!b.t.state->lastDecode.valid);
    }
};

QTEST_MAIN(StoreFillTest)
#include "tst_store_fill.moc"
