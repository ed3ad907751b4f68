// orlisk-decoder: the window.
//
// For the documentation's screenshot the program also takes, undocumented,
//   --screenshot FILE [--field N] [--press-s] [--size WxH | --maximized]
//                [--chart-window FILE] --load FILE...
// which loads the files, selects field N as a click would, presses the
// screenshot button "S" when asked, saves a picture of the window (resized or
// maximised first, when asked) as FILE, and one of the chart window showing
// field N when asked, and exits. The install test uses
// --press-s to see where screenshots go; scripts/screenshots.sh the rest.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include "export/atomic_file.h"
#include "model/state.h"
#include "ui/chart_window.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"

namespace {

// The widget's picture, as the file's extension says, through the durable writer.
bool savePicture(QWidget& widget, const QString& out) {
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(out).suffix().toLower().toLatin1();
    const bool drawn = widget.grab().save(&encoded, format.isEmpty() ? "PNG" : format.constData());
    const QByteArray& bytes = encoded.data();
    const std::string err =
        drawn ? orlisk::writeFileAtomically(
                    QFile::encodeName(out).toStdString(),
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
              : std::string("the picture could not be encoded");
    if (!err.empty()) qWarning("orlisk-decoder: %s could not be written: %s", qPrintable(out), err.c_str());
    return err.empty();
}

int takeScreenshot(orlisk::ui::MainWindow& window, const QStringList& args) {
    QString out;
    QString chartOut;
    QStringList files;
    int field = -1;
    bool pressS = false;
    bool maximized = false;
    QSize size;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == QLatin1String("--field") && i + 1 < args.size())
            field = args[++i].toInt();
        else if (args[i] == QLatin1String("--chart-window") && i + 1 < args.size())
            chartOut = args[++i];
        else if (args[i] == QLatin1String("--press-s"))
            pressS = true;
        else if (args[i] == QLatin1String("--maximized"))
            maximized = true;
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (args[i] == QLatin1String("--load"))
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) files << args[++i];
    }
    if (maximized)
        window.showMaximized();
    else {
        if (size.isValid()) window.resize(size);
        window.show();
    }
    // A window manager takes its time to map, maximise or resize: a few
    // seconds at most, then the picture shows what there is.
    const auto settled = [&] {
        if (!window.isVisible()) return false;
        if (maximized) return window.isMaximized() && window.size() != window.minimumSize();
        return !size.isValid() || window.size() == size.expandedTo(window.minimumSize());
    };
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (!files.isEmpty()) window.runLoadOfFiles(files);
    if (field >= 0 && field < orlisk::kShownFieldCount) window.optionButton(field)->click();
    if (pressS) window.screenshotButton()->click();
    QApplication::processEvents();
    if (!savePicture(window, out)) return 1;
    if (!chartOut.isEmpty()) {
        orlisk::ui::ChartWindow* charts = window.openChartWindow();
        waited.restart();
        while (!charts->isVisible() && waited.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        QApplication::processEvents();
        if (!savePicture(*charts, chartOut)) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto names = [] {
        // Everything remembered goes into ~/.config/orlisk-decoder/orlisk-decoder.ini.
        QCoreApplication::setOrganizationName(QLatin1String(orlisk::ui::kSettingsOrganization));
        QCoreApplication::setApplicationName(QLatin1String(orlisk::ui::kSettingsApplication));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORLISK_VERSION));
        QSettings::setDefaultFormat(QSettings::IniFormat);
    };
    // --help, --version and a usage error are answered before the window
    // system is started: they need no display.
    orlisk::ui::CommandLine cmd;
    bool screenshotMode = false;
    {
        QCoreApplication probe(argc, argv);
        names();
        const QStringList args = QCoreApplication::arguments();
        screenshotMode = args.contains(QLatin1String("--screenshot"));
        // orlisk-decoder FILE...: the files are loaded as one run once the window is up.
        if (!screenshotMode) cmd = orlisk::ui::parseCommandLine(args);
    }
    if (!cmd.error.isEmpty()) {
        std::fprintf(stderr, "orlisk-decoder: %s\n%s", qPrintable(cmd.error), qPrintable(cmd.usage));
        return 2;
    }
    if (cmd.help || cmd.version) {
        std::fputs(cmd.help ? qPrintable(cmd.usage) : "orlisk-decoder " ORLISK_VERSION "\n", stdout);
        return 0;
    }

    QApplication app(argc, argv);
    names();
    const QStringList args = QApplication::arguments();
    orlisk::ui::moveOldUserSettings();
    orlisk::ui::keepQtSettingsWithOurs();

    // One decoding session for the life of the program, 20,000 record slots in it.
    auto state = std::make_unique<orlisk::AppState>();
    orlisk::ui::QtUiSeam seam;
    orlisk::ui::MainWindow window(*state, seam);
    if (screenshotMode) return takeScreenshot(window, args);

    window.show();
    orlisk::ui::loadOnceShown(window, cmd.files);
    return QApplication::exec();
}
