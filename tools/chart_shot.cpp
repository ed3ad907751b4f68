// orlisk-chart-shot: pictures of the chart for the documentation. Loads eight
// synthetic passes of 2,500 beacons each, a day apart (20,000 records), and
// saves the main window zoomed in with the record marker, and the chart
// window with four fields on the time axis, as shown and as exported, into
// the folder given.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "model/state.h"
#include "synth.h"
#include "ui/chart_window.h"
#include "ui/main_window.h"
#include "ui/trend_chart.h"
#include "ui/ui_seam.h"

namespace {

class PumpSeam : public orlisk::ui::QtUiSeam {
public:
    orlisk::ui::FileChoice chooseFiles(QWidget*, orlisk::LoadKind, orlisk::ui::UserSettings&) override {
        return {};
    }
};

bool save(QWidget* w, const QString& path) {
    QApplication::processEvents();
    if (w->grab().save(path)) return true;
    qWarning("orlisk-chart-shot: %s could not be written", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc != 2) {
        qWarning("usage: orlisk-chart-shot FOLDER");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    QDir::setCurrent(work.path());  // the decode dump lands here
    QStringList files;
    for (int pass = 0; pass < 8; ++pass) {
        orlisk::synth::KissOptions opt;
        opt.seed = static_cast<std::uint32_t>(pass + 1);
        opt.beacons = 2500;
        opt.startEpoch = 1781000000 + pass * 86400;
        const std::string log = orlisk::synth::kissLog(opt);
        QFile f(work.filePath(QStringLiteral("pass%1.kss").arg(pass + 1)));
        if (!f.open(QIODevice::WriteOnly) || f.write(log.data(), qint64(log.size())) != qint64(log.size()))
            return 1;
        files << f.fileName();
    }
    auto state = std::make_unique<orlisk::AppState>();
    PumpSeam seam;
    orlisk::ui::MainWindow window(*state, seam, {QString(), work.filePath(QStringLiteral("settings.ini"))});
    window.show();
    QApplication::processEvents();
    window.runLoadOfFiles(files);
    window.selectField(61);
    window.chart()->setKeyRange(QCPRange(5000.5, 5400.5));
    window.goToRecord(5230);
    if (!save(&window, out.filePath(QStringLiteral("chart-main-zoomed.png")))) return 1;

    orlisk::ui::ChartWindow* cw = window.openChartWindow();
    cw->timeAxisSwitch()->setChecked(true);
    cw->setFields({61, 58, 64, 72});
    cw->chart()->showWhole();
    if (!save(cw, out.filePath(QStringLiteral("chart-window.png")))) return 1;
    cw->chart()->setKeyRange(QCPRange(1781000000 + 86400 + 3000, 1781000000 + 86400 + 3000 + 1800));
    window.goToRecord(2500 + 290);
    if (!save(cw, out.filePath(QStringLiteral("chart-window-zoomed.png")))) return 1;
    // As "Save as PNG..." writes it: with its title and legend.
    if (const QString error = cw->chart()->exportTo(out.filePath(QStringLiteral("chart-export.png")));
        !error.isEmpty()) {
        qWarning("orlisk-chart-shot: %s", qPrintable(error));
        return 1;
    }
    if (!save(&window, out.filePath(QStringLiteral("chart-main-followed.png")))) return 1;
    return 0;
}
