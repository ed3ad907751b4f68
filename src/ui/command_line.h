// orlisk-decoder FILE...: the files named on the command line are loaded as
// one load run, each read by the kind its name says (.csv a SatNOGS export,
// anything else a KISS log), as a file manager or the desktop entry's %F
// hands them over.
#pragma once

#include <QString>
#include <QStringList>

namespace orlisk::ui {

class MainWindow;

struct CommandLine {
    QStringList files;
    bool help = false;
    bool version = false;
    QString error;  // a usage error, to be shown with the usage text
    QString usage;
};

// Reads the arguments as the program got them, the program's name first;
// Qt's own options (-platform, -style ...) are passed over. "--" ends the
// options, so that a file may begin with "-". Needs a QCoreApplication.
CommandLine parseCommandLine(const QStringList& arguments);

// Starts the load run of the files once the window's event loop runs, so
// that the window is up and shows the run as it goes.
void loadOnceShown(MainWindow& window, const QStringList& files);

}  // namespace orlisk::ui
