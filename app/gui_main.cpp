// orlisk-decoder: the window.
//
// For the documentation's screenshot the program also takes, undocumented,
//   --screenshot FILE [--field N] [--press-s] --load FILE...
// which loads the files, selects field N as a click would, presses the
// screenshot button "S" when asked, saves a picture of the window as FILE and
// exits. The install test uses --press-s to see where screenshots go.
#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "model/state.h"
#include "ui/main_window.h"
#include "ui/ui_seam.h"

namespace {

int takeScreenshot(orlisk::ui::MainWindow& window, const QStringList& args) {
    QString out;
    QStringList files;
    int field = -1;
    bool pressS = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == QLatin1String("--field") && i + 1 < args.size())
            field = args[++i].toInt();
        else if (args[i] == QLatin1String("--press-s"))
            pressS = true;
        else if (args[i] == QLatin1String("--load"))
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) files << args[++i];
    }
    window.show();
    QApplication::processEvents();
    if (!files.isEmpty()) window.runLoadOfFiles(files);
    if (field >= 0 && field < orlisk::kShownFieldCount) window.optionButton(field)->click();
    if (pressS) window.screenshotButton()->click();
    QApplication::processEvents();
    if (!window.grab().save(out)) {
        qWarning("orlisk-decoder: %s could not be written", qPrintable(out));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orlisk-decoder"));
    QApplication::setApplicationVersion(QStringLiteral(ORLISK_VERSION));

    // One decoding session for the life of the program, 20,000 record slots in it.
    auto state = std::make_unique<orlisk::AppState>();
    orlisk::ui::QtUiSeam seam;
    orlisk::ui::MainWindow window(*state, seam);

    const QStringList args = QApplication::arguments();
    if (args.contains(QLatin1String("--screenshot"))) return takeScreenshot(window, args);

    window.show();
    return QApplication::exec();
}
