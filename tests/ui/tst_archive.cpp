// File > Open archive...: a range of an archive loaded into the store in time
// order, archives that cannot be opened, the remembered switch "Merge
// repeated frames" and the chart of a whole archive. Settings live in a
// temporary folder, never the user's.
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "archive/archive.h"
#include "model/record_time.h"
#include "synth.h"
#include "ui/archive_chart_source.h"
#include "ui/archive_chart_window.h"
#include "ui/archive_dialog.h"
#include "ui/chart_limits.h"
#include "ui/chart_window.h"
#include "ui/limits_view.h"
#include "ui/main_window_archive.h"
#include "ui/user_settings.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

constexpr std::int64_t kStart = 1781000000;  // 2026-06-09 10:13:20 UTC

// An archive of n beacons a minute apart, imported newest first; runtime i
// for the beacon received at minute i.
QString writeArchive(const QDir& dir, const QString& name, int n) {
    const QString path = dir.filePath(name);
    std::string error;
    auto a = MissionArchive::open(path.toStdString(), ArchiveAccess::Write, error);
    if (!a || !a->beginImport(ArchiveSourceKind::File, "test", error)) qFatal("%s", error.c_str());
    for (int i = n - 1; i >= 0; --i) {
        synth::BeaconValues v;
        v.runtime = static_cast<std::uint16_t>(i);
        if (!a->addFrame(synth::beaconAx25(v), synth::dateTimeText(kStart + 60 * i), nullptr, error))
            qFatal("%s", error.c_str());
    }
    if (!a->commitImport(error)) qFatal("%s", error.c_str());
    return path;
}

ArchiveMenu* archiveMenu(MainWindow& w) {
    return w.findChild<ArchiveMenu*>(QStringLiteral("ArchiveMenu"));
}

}  // namespace

class ArchiveWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir settings_;

private slots:
    void initTestCase() {
        QVERIFY(settings_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }

    void menuItemsSitInTheFileMenu() {
        WindowUnderTest t;
        ArchiveMenu* m = archiveMenu(*t.window);
        QVERIFY(m != nullptr);
        QCOMPARE(m->openAction()->text(), QStringLiteral("Open archive..."));
        QCOMPARE(m->mergeAction()->text(), QStringLiteral("Merge repeated frames"));
        QVERIFY(m->mergeAction()->isCheckable());
    }

    void newestBeaconsLoadInTimeOrder() {
        QTemporaryDir dir;
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", 30);
        WindowUnderTest t;
        ArchiveMenu* m = archiveMenu(*t.window);
        std::int64_t offered = -1;
        m->chooseRange = [&offered](const QString&, std::int64_t beacons, auto) {
            offered = beacons;
            return std::optional<ArchiveRangeChoice>(ArchiveRangeChoice{});
        };
        m->chooseArchive = [path] { return path; };
        m->openAction()->trigger();
        QCOMPARE(offered, 30);
        const RecordStore& store = t.state->store;
        QCOMPARE(store.recordCount(), 30);
        for (int r = 1; r <= 30; ++r) QCOMPARE(store.record(r).values[0], double(r - 1));
        QCOMPARE(QString::fromStdString(store.record(1).time),
                 QString::fromStdString(synth::dateTimeText(kStart)) + " UTC");
        QCOMPARE(QString::fromStdString(t.state->load.currentInputPath), path);
        QVERIFY2(t.window->statusText().contains("30 beacons loaded"), qPrintable(t.window->statusText()));
        QVERIFY(t.seam.messages.isEmpty());
    }

    void aTimeRangeLoadsOnlyItsBeacons() {
        QTemporaryDir dir;
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", 30);
        WindowUnderTest t;
        ArchiveMenu* m = archiveMenu(*t.window);
        m->chooseRange = [](const QString&, std::int64_t, auto) {
            ArchiveRangeChoice c;
            c.newest = false;
            c.fromMs = (kStart + 60 * 10) * 1000;
            c.toMs = (kStart + 60 * 14) * 1000;
            return std::optional<ArchiveRangeChoice>(c);
        };
        QVERIFY(m->openArchive(path));
        QCOMPARE(t.state->store.recordCount(), 5);
        QCOMPARE(t.state->store.record(1).values[0], 10.0);
        QCOMPARE(t.state->store.record(5).values[0], 14.0);
    }

    void theRangeDialogOffersTheArchiveSpan() {
        const std::int64_t from = kStart * 1000, to = (kStart + 3600) * 1000;
        ArchiveRangeDialog d("m.sqlite", 61, std::make_pair(from, to));
        QVERIFY(d.newestButton()->isChecked());
        QVERIFY(!d.fromEdit()->isEnabled());
        QVERIFY(d.choice().newest);
        d.rangeButton()->setChecked(true);
        QVERIFY(d.fromEdit()->isEnabled());
        const ArchiveRangeChoice c = d.choice();
        QVERIFY(!c.newest);
        QCOMPARE(c.fromMs, from);
        QCOMPARE(c.toMs, to + 999);
    }

    void anArchiveThatCannotBeOpenedIsNamedAndTheStoreKept() {
        QTemporaryDir dir;
        const QString notArchive = writeFile(QDir(dir.path()), "notes.sqlite", "just some text\n");
        WindowUnderTest t;
        fillStore(*t.state, 3);
        ArchiveMenu* m = archiveMenu(*t.window);
        bool asked = false;
        m->chooseRange = [&asked](const QString&, std::int64_t, auto) {
            asked = true;
            return std::optional<ArchiveRangeChoice>();
        };
        QVERIFY(!m->openArchive(notArchive));
        QVERIFY(!asked);
        QCOMPARE(t.seam.messages.size(), 1);
        QVERIFY2(t.seam.messages[0].text.contains(notArchive) &&
                     t.seam.messages[0].text.contains("not an SQLite database"),
                 qPrintable(t.seam.messages[0].text));
        QCOMPARE(t.state->store.recordCount(), 3);
        // Cancelling the range dialog keeps the store as well.
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", 2);
        QVERIFY(!m->openArchive(path));
        QVERIFY(asked);
        QCOMPARE(t.state->store.recordCount(), 3);
    }

    // Chart whole archive...: the field over every beacon of the archive on the
    // time axis, in time order whatever order they were imported in, the store
    // left as it was; an unreadable archive is named and opens no window.
    void theWholeArchiveChartsOnTheTimeAxis() {
        QTemporaryDir dir;
        const int n = 40;
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", n);
        const QString notArchive = writeFile(QDir(dir.path()), "notes.sqlite", "just some text\n");
        WindowUnderTest t;
        fillStore(*t.state, 3);
        ArchiveMenu* m = archiveMenu(*t.window);
        QCOMPARE(m->chartAction()->text(), QStringLiteral("Chart whole archive..."));
        t.window->selectField(0);  // the runtime: minute i carries runtime i
        t.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
        m->chooseArchive = [path] { return path; };
        m->chartAction()->trigger();
        auto* w = t.window->findChild<ArchiveChartWindow*>(QStringLiteral("ArchiveChartWindow"));
        QVERIFY(w != nullptr);
        // On the main window's screen, wholly, over the main window.
        QVERIFY(t.window->screen()->availableGeometry().contains(w->frameGeometry()));
        QVERIFY(t.window->frameGeometry().intersects(w->frameGeometry()));
        QVERIFY(w->chart()->timeAxis());
        QCOMPARE(w->chart()->fields(), std::vector<int>{0});
        const auto data = w->chart()->graphOf(0)->data();
        QCOMPARE(data->size(), n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(data->at(i)->key, double(kStart + 60 * i));
            QCOMPARE(data->at(i)->value, double(i));
        }
        // The whole archive is in view: its first and last minute, with a margin.
        const QCPRange whole = w->chart()->wholeRange();
        QVERIFY(whole.lower <= double(kStart) && whole.lower > double(kStart - 600));
        QVERIFY(whole.upper >= double(kStart + 60 * (n - 1)) && whole.upper < double(kStart + 60 * n + 600));
        QCOMPARE(w->chart()->keyRange().lower, whole.lower);
        // Another field, drawn from the same archive.
        w->fieldBox()->setCurrentIndex(w->fieldBox()->findData(1));
        QCOMPARE(w->chart()->fields(), std::vector<int>{1});
        QCOMPARE(w->chart()->graphOf(0)->data()->size(), n);
        QCOMPARE(t.state->store.recordCount(), 3);
        // Fields sharing a caption are told apart in the list.
        QSet<QString> names;
        for (int i = 0; i < w->fieldBox()->count(); ++i) names.insert(w->fieldBox()->itemText(i));
        QCOMPARE(names.size(), w->fieldBox()->count());
        QCOMPARE(w->fieldBox()->itemText(w->fieldBox()->findData(87)),
                 QStringLiteral("Busy Status (nadir sensor)"));
        QVERIFY(t.seam.messages.isEmpty());

        QVERIFY(m->chartArchive(notArchive) == nullptr);
        QCOMPARE(t.seam.messages.size(), 1);
        QVERIFY2(t.seam.messages[0].text.contains(notArchive), qPrintable(t.seam.messages[0].text));
        QCOMPARE(t.window->findChildren<ArchiveChartWindow*>().size(), 1);
    }

    // Zoomed out on the record axis the archive chart reads its records in
    // time order and gives each pixel column the lowest and highest value of
    // its own records, as a chart of the store does.
    void theArchiveSourceSpansColumnsOfRecordsInTimeOrder() {
        QTemporaryDir dir;
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", 40);
        std::string error;
        auto archive = MissionArchive::open(path.toStdString(), ArchiveAccess::Read, error);
        QVERIFY2(archive != nullptr, error.c_str());
        ArchiveChartSource source(std::move(archive));
        QCOMPARE(source.recordCount(), 40);
        std::vector<ColumnSpan> spans;
        // Record r is minute r - 1 and carries runtime r - 1: ten records a column.
        source.columnSpans(0, ChartAxis::Record, 0.5, 40.5, 4, spans);
        QVERIFY2(source.error().empty(), source.error().c_str());
        QCOMPARE(int(spans.size()), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(spans[std::size_t(c)].count, 10);
            QCOMPARE(spans[std::size_t(c)].low, double(10 * c));
            QCOMPARE(spans[std::size_t(c)].high, double(10 * c + 9));
        }
        // A range beyond the records leaves its columns empty.
        source.columnSpans(0, ChartAxis::Record, 40.5, 50.5, 2, spans);
        QCOMPARE(spans[0].count + spans[1].count, 0);
    }

    // The whole-archive chart draws the limits of its field and follows the editor.
    void theWholeArchiveChartDrawsLimits() {
        QTemporaryDir dir, conf;
        const QString path = writeArchive(QDir(dir.path()), "mission.sqlite", 40);
        writeFile(QDir(conf.path()), "limits.ini", "[runtime]\nred_high = 30.5\n");
        WindowUnderTest t(conf.path());
        t.window->selectField(0);
        ArchiveChartWindow* w = archiveMenu(*t.window)->chartArchive(path);
        QVERIFY(w != nullptr);
        MultiFieldChart& chart = *w->chart();
        const QImage image = renderChart(chart);
        const QColor red = limitLineColour(LimitLevel::Red);
        auto at = [&](int minute, double value) {
            return QPoint(qRound(chart.xAxis->coordToPixel(double(kStart + 60 * minute))),
                          qRound(chart.valueAxis(0)->coordToPixel(value)));
        };
        QVERIFY(colourNear(image, at(20, 30.5), red, 2));
        for (int minute : {10, 30, 31, 39})
            QCOMPARE(image.pixelColor(at(minute, minute)) == red, minute > 30);
        QCOMPARE(chart.limitMarks(0).markedCount(LimitLevel::Red), 9);

        LimitSet lower;
        FieldLimits l;
        l.redHigh = 20.5;
        lower.set(0, l);
        t.window->limitsView()->setLimits(lower);
        QCOMPARE(chart.limitMarks(0).markedCount(LimitLevel::Red), 19);
    }

    void theStatusLineCountsRepeatsAndTheSwitchMergesThem() {
        QTemporaryDir dir;
        // Three lines, the first and last the same frame (two stations).
        std::string csv;
        for (int runtime : {7, 8, 7}) {
            synth::BeaconValues v;
            v.runtime = static_cast<std::uint16_t>(runtime);
            std::string hex;
            for (std::uint8_t b : synth::beaconAx25(v))
                hex += QByteArray(1, char(b)).toHex().toUpper().toStdString();
            csv += synth::dateTimeText(kStart + runtime) + "|" + hex + "\r\n";
        }
        const QString path = writeFile(QDir(dir.path()), "pass.csv", csv);
        for (const bool merge : {false, true}) {
            WindowUnderTest t;
            archiveMenu(*t.window)->mergeAction()->setChecked(merge);
            t.seam.answers.push_back(chosen({path}));
            t.window->runLoad(LoadKind::SatnogsCsv);
            QCOMPARE(t.state->store.recordCount(), merge ? 2 : 3);
            const QString status = t.window->statusText();
            QVERIFY2(status.endsWith(merge ? ": 1 repeated frame merged" : ": 1 repeated frame"),
                     qPrintable(status));
        }
    }

    void mergeSwitchIsOffByDefaultAndRemembered() {
        ReopenableWindow w;
        QAction* merge = archiveMenu(*w.window)->mergeAction();
        QVERIFY(!merge->isChecked());
        merge->trigger();
        QVERIFY(w.window->settings().mergeRepeatedFrames());
        w.open();
        QVERIFY(archiveMenu(*w.window)->mergeAction()->isChecked());
        // In the window's one settings file.
        const QSettings s(w.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("load/mergeRepeatedFrames")).toBool(), true);
    }
};

QTEST_MAIN(ArchiveWindowTest)
#include "tst_archive.moc"
