/*
 * Turns the argument list into a CommandLine without acting on it. A usage error, a help request
 * or a version request comes back in fields for the caller. The file list goes to loadOnceShown,
 * which queues the load run on the window's event loop.
 */
#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QMetaObject>
#include <QPointer>

#include "ui/main_window.h"

namespace orlisk::ui {

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decodes Orlisk CubeSat beacons from KISS logs and SatNOGS CSV exports."));
    // Read before the window system starts, so that --help, --version and a
    // usage error need no display: the options Qt itself takes are known
    // here too, and left to it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt's value-taking options are declared hidden, so parse accepts them and skips their values
    // instead of failing on them.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                             "stylesheet", "title", "name", "qmljsdebugger"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    // Qt's flag options, declared hidden and without values.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Files to load: *.csv a SatNOGS export, any other a KISS log."),
        QStringLiteral("[FILE...]"));
    CommandLine out;
    // The usage text is taken before parsing, so it is there for the error case as well.
    out.usage = parser.helpText();
    // parse, unlike process, neither prints nor exits, and it leaves help, version and errors to
    // the caller.
    if (!parser.parse(arguments)) {
        out.error = parser.errorText();
        return out;
    }
    out.help = parser.isSet(help);
    out.version = parser.isSet(version);
    out.files = parser.positionalArguments();
    return out;
}

void loadOnceShown(MainWindow& window, const QStringList& files) {
    if (files.isEmpty()) return;
    // The QPointer turns to null if the window is destroyed before the queued call runs, and the
    // load is then skipped.
    QPointer<MainWindow> w(&window);
    QMetaObject::invokeMethod(
        &window,
        [w, files] {
            if (w != nullptr) w->runLoadOfFiles(files);
        },
        Qt::QueuedConnection);
}

}  // namespace orlisk::ui
