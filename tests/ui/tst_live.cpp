// Live pass in the window against a stand-in TNC on loopback: records as they
// arrive, the view following the newest record unless the user moved away,
// exports during the pass, the capture, the status line through connect,
// hang-up, a connection attempt that hangs, and disconnect; the connect
// dialog and the settings it remembers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include "../cli/stand_in_tnc.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "live/live_session.h"
#include "synth.h"
#include "ui/connect_dialog.h"
#include "ui/user_settings.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

// The whole status text: the line itself may show it elided.
QString status(const MainWindow& w) {
    return w.statusText();
}
QAction* action(const MainWindow& w, const char* name) {
    return w.findChild<QAction*>(name);
}

ConnectChoice tcpChoice(std::uint16_t port, const QString& folder) {
    ConnectChoice c;
    c.target.host = QStringLiteral("127.0.0.1");
    c.target.port = port;
    c.captureFolder = folder;
    return c;
}

}  // namespace

class LiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }

    void recordsArriveAndTheViewFollowsTheNewest() {
        QTemporaryDir dir;
        std::atomic<int> stage{0};
        orlisk::test::StandInTnc tnc({[&](auto& c) {
            c.send(kissBeaconFrame(1) + kissBeaconFrame(2) + kissBeaconFrame(3));
            while (stage < 1) c.wait(10);
            c.send(kissBeaconFrame(4) + kissBeaconFrame(5));
            while (stage < 2) c.wait(10);
        }});
        WindowUnderTest t;
        MainWindow& w = *t.window;
        std::vector<std::size_t> hookSizes;
        w.addLiveBeaconObserver([&](const BeaconEvent& e) { hookSizes.push_back(e.ax25.size()); });
        w.connectToTnc(tcpChoice(tnc.port(), dir.path() + "/captures"));
        QVERIFY(w.liveSession() != nullptr);
        QVERIFY(!action(w, "OpenKissfile")->isEnabled());
        QVERIFY(!action(w, "OpenSatnogsCsv")->isEnabled());
        QVERIFY(action(w, "DisconnectTnc")->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(t.state->store.recordCount(), 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.recordScrollBar()->value(), 3, 2000);
        QTRY_COMPARE(w.findChild<QLineEdit*>("RecordCounter")->text(), QStringLiteral("#3 / 3"));
        QCOMPARE(w.valueBox(0)->text(), QStringLiteral("3"));
        QVERIFY(w.findChild<QListWidget*>("IdLines")->count() > 0);  // the last frame's telemetry IDs
        QCOMPARE(status(w), QStringLiteral("connected to 127.0.0.1:%1: 3 beacons, 3 frames").arg(tnc.port()));

        // File loads wait until the pass is over.
        w.runLoad(LoadKind::KissLog);
        QCOMPARE(t.seam.dialogs, 0);

        // The user looks at record 1: new records do not pull the view away.
        w.recordScrollBar()->setValue(1);
        stage = 1;
        QTRY_COMPARE_WITH_TIMEOUT(t.state->store.recordCount(), 5, 5000);
        QTRY_COMPARE(w.findChild<QLineEdit*>("RecordCounter")->text(), QStringLiteral("#1 / 5"));
        QCOMPARE(w.valueBox(0)->text(), QStringLiteral("1"));

        // An export during the pass, named after the capture, equals the capture read back.
        action(w, "WriteCsvFile")->trigger();
        const QString capture = w.liveSession()->capturePath();
        QVERIFY2(QFileInfo(capture).fileName().startsWith("orlisk-"), qPrintable(capture));
        const QString exported = QFile::decodeName(
            QByteArray::fromStdString(csvExportName(QFile::encodeName(capture).toStdString())));
        QFile f(exported);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(exported));
        auto replay = std::make_unique<AppState>();
        initCatalogue(*replay);
        IntakeHooks hooks;
        readKissLog(*replay, QFile::encodeName(capture).toStdString(), hooks);
        QCOMPARE(replay->store.recordCount(), 5);
        QCOMPARE(f.readAll().toStdString(), buildCsvExport(*replay, w.numberFormat()));

        QCOMPARE(hookSizes, std::vector<std::size_t>(5, synth::beaconAx25({}).size()));

        stage = 2;
        w.disconnectFromTnc();
        QVERIFY(w.liveSession() == nullptr);
        QCOMPARE(status(w),
                 QStringLiteral("disconnected from 127.0.0.1:%1: 5 beacons, 5 frames; frames kept in %2")
                     .arg(tnc.port())
                     .arg(capture));
        QVERIFY(action(w, "OpenKissfile")->isEnabled());
        QVERIFY(action(w, "ConnectTnc")->isEnabled());
        QCOMPARE(tnc.received(), std::string());
    }

    void aLostConnectionIsNamedAndRetried() {
        QTemporaryDir dir;
        orlisk::test::StandInTnc tnc({[&](auto& c) { c.send(kissBeaconFrame(7)); }});
        WindowUnderTest t;
        t.window->connectToTnc(tcpChoice(tnc.port(), dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT(
            status(*t.window).contains("(the TNC closed the connection), retrying in 1 s"), 5000);
        QCOMPARE(t.state->store.recordCount(), 1);
        // The next attempt is refused: the back-off doubles.
        QTRY_VERIFY_WITH_TIMEOUT(status(*t.window).contains("retrying in 2 s"), 5000);
        QVERIFY(status(*t.window).endsWith(": 1 beacon, 1 frame"));
        t.window->disconnectFromTnc();
    }

    void aHangingConnectionAttemptLeavesTheWindowResponsive() {
        // A listener that never accepts and whose queue is full: the handshake
        // of one more client is never answered, as with a TNC host gone dark.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
        std::vector<int> fillers;
        for (int i = 0; i < 3; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(f);
        }
        QTest::qWait(50);

        QTemporaryDir dir;
        WindowUnderTest t;
        MainWindow& w = *t.window;
        w.connectToTnc(tcpChoice(ntohs(a.sin_port), dir.path()));
        // The call came back while the attempt, which no answer ends before
        // its time-out, is still under way: the window did not wait for it.
        QVERIFY(status(w).startsWith("connecting to 127.0.0.1:"));
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        // The window's own timers run on while the attempt hangs.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 5000);
        QVERIFY(status(w).startsWith("connecting to 127.0.0.1:"));
        w.liveSession()->link().setConnectTimeout(400);
        QTRY_VERIFY_WITH_TIMEOUT(status(w).contains("(no answer within 0.4 s), retrying in 1 s"), 3000);
        w.disconnectFromTnc();
        for (int f : fillers) ::close(f);
        ::close(listener);
    }

    void aSilentTncIsNamedAndClosingTheWindowEndsThePass() {
        QTemporaryDir dir;
        orlisk::test::StandInTnc tnc({[&](auto& c) {
            c.send(kissBeaconFrame(9));
            c.wait(10000);
        }});
        QString capture;
        {
            WindowUnderTest t;
            t.window->connectToTnc(tcpChoice(tnc.port(), dir.path()));
            t.window->liveSession()->setStallNotice(300);
            QTRY_VERIFY_WITH_TIMEOUT(status(*t.window).contains(": 1 beacon, 1 frame, no data for "), 5000);
            capture = t.window->liveSession()->capturePath();
        }  // the window closes while connected
        auto replay = std::make_unique<AppState>();
        initCatalogue(*replay);
        IntakeHooks hooks;
        readKissLog(*replay, QFile::encodeName(capture).toStdString(), hooks);
        QCOMPARE(replay->store.recordCount(), 1);
    }

    void theRecordLimitStaysAndIsReported() {
        QTemporaryDir dir;
        std::string burst;
        for (int i = 0; i < RecordStore::kCapacity + 2; ++i)
            burst += kissBeaconFrame(static_cast<std::uint16_t>(i));
        orlisk::test::StandInTnc tnc({[&](auto& c) {
            c.send(burst);
            c.wait(10000);
        }});
        WindowUnderTest t;
        t.window->connectToTnc(tcpChoice(tnc.port(), dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT(
            status(*t.window).endsWith("record limit of 20000 reached, 2 beacon frames skipped"), 20000);
        QCOMPARE(t.state->store.recordCount(), RecordStore::kCapacity);
        QTRY_COMPARE(t.window->findChild<QLineEdit*>("RecordCounter")->text(),
                     QStringLiteral("#20000 / 20000"));
        t.window->disconnectFromTnc();
    }

    void theDialogRemembersItsChoices() {
        auto settings = std::make_unique<UserSettings>();
        QSettings* s = &settings->file();
        ConnectChoice first = loadConnectChoice(*s);
        QCOMPARE(first.target.port, quint16(8001));
        QVERIFY(first.captureFolder.endsWith("Orlisk captures"));

        ConnectDialog d(first);
        d.findChild<QRadioButton*>("serial")->setChecked(true);
        d.findChild<QComboBox*>("device")->setCurrentText("/dev/ttyUSB0");
        d.findChild<QComboBox*>("baud")->setCurrentText("");
        QVERIFY(d.problem().contains("baud rate"));
        d.findChild<QComboBox*>("baud")->setCurrentText("38400");
        d.findChild<QLineEdit*>("captureFolder")->setText("/data/passes");
        QCOMPARE(d.problem(), QString());
        saveConnectChoice(*s, d.choice());
        settings.reset();

        // Read back from the window's one settings file.
        const std::unique_ptr<QSettings> reopened = openUserSettings();
        QSettings& again = *reopened;
        QVERIFY(again.fileName().startsWith(settingsDir_.path() + "/orlisk-decoder/"));
        const ConnectChoice back = loadConnectChoice(again);
        QCOMPARE(back.target.kind, live::LinkTarget::Kind::Serial);
        QCOMPARE(back.target.device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(back.target.baud, 38400);
        QCOMPARE(back.captureFolder, QStringLiteral("/data/passes"));

        ConnectDialog tcp(back);
        tcp.findChild<QRadioButton*>("tcp")->setChecked(true);
        tcp.findChild<QLineEdit*>("host")->setText(" ");
        QVERIFY(tcp.problem().contains("host"));
        // OK with a problem keeps the dialog open and says why; once mended, OK closes it.
        tcp.accept();
        QCOMPARE(tcp.result(), int(QDialog::Rejected));
        QCOMPARE(tcp.findChild<QLabel*>("problem")->text(), tcp.problem());
        tcp.findChild<QLineEdit*>("host")->setText("localhost");
        tcp.accept();
        QCOMPARE(tcp.result(), int(QDialog::Accepted));
        QVERIFY(tcp.findChild<QLabel*>("problem")->text().isEmpty());
    }

    // The folder box shows a long path whole, or at least from its start
    // (the tail alone, which is what a line edit shows by itself, says little).
    void theCaptureFolderShowsFromItsStart() {
        ConnectChoice c;
        c.captureFolder = QStringLiteral("/home/operator/Documents/ground station/Orlisk captures");
        ConnectDialog d(c);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* box = d.findChild<QLineEdit*>("captureFolder");
        QCOMPARE(box->toolTip(), c.captureFolder);
        // Whole: the text with QLineEdit's margins and cursor inside the frame.
        QVERIFY2(box->fontMetrics().horizontalAdvance(c.captureFolder) + 2 * (2 + 2) + 1 <= box->width(),
                 qPrintable(QString::number(box->width())));
        QCOMPARE(box->cursorPosition(), 0);

        // Far too long for any screen: its start shows, the whole is the tool tip.
        const QString deep = QStringLiteral("/srv/") + QStringLiteral("deeper folder/").repeated(60) + "end";
        box->setText(deep);
        QVERIFY(box->fontMetrics().horizontalAdvance(deep) > box->width());
        QCOMPARE(box->cursorPosition(), 0);
        QCOMPARE(box->toolTip(), deep);
        QCOMPARE(d.choice().captureFolder, deep);
    }

private:
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
