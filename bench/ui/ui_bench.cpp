// The window with a full store of 20,000 records, on the offscreen platform:
// selecting a field (value boxes, chart title and chart redrawn and painted),
// moving the record scroll bar by one record, and a load run of a
// 20,000-beacon KISS log from the menu item to the updated view; "Write CSV
// File" and the screenshot.
//
// Each measurement is one action (Iterations(1)), repeated, so the median
// reported is the median of single actions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "intake/intake.h"
#include "model/state.h"
#include "synth.h"
#include "ui/main_window.h"
#include "ui/ui_seam.h"

namespace {

using namespace orlisk;
using namespace orlisk::ui;

constexpr int kRecords = RecordStore::kCapacity;

class BenchSeam : public UiSeam {
public:
    QStringList paths;
    FileChoice chooseFiles(QWidget*, LoadKind, UserSettings&) override {
        FileChoice c;
        c.outcome = FileChoice::Outcome::Chosen;
        c.paths = paths;
        return c;
    }
    void showMessage(QWidget*, const QString&, const QString&) override {}
    void pumpEvents() override { QCoreApplication::processEvents(); }
};

std::string benchLog() {
    synth::KissOptions opt;
    opt.beacons = kRecords;
    return synth::kissLog(opt);
}

// One window over a full store, shown, for the whole run.
struct Fixture {
    Fixture() : state(std::make_unique<AppState>()) {
        QFile f(dir.filePath("pass.kss"));
        const std::string log = benchLog();
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(log.data(), static_cast<qint64>(log.size())) != qint64(log.size()))
            qFatal("cannot write the benchmark log");
        f.close();
        seam.paths = {f.fileName()};
        window = std::make_unique<MainWindow>(*state, seam);
        window->show();
        QCoreApplication::processEvents();
        window->findChild<QAction*>("OpenKissfile")->trigger();
        QCoreApplication::processEvents();
        if (state->store.recordCount() != kRecords)
            qFatal("the benchmark log gave %d records", state->store.recordCount());
    }
    static Fixture& get() {
        static Fixture f;
        return f;
    }
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    BenchSeam seam;
    std::unique_ptr<MainWindow> window;
};

void BM_SelectField(benchmark::State& st) {
    Fixture& f = Fixture::get();
    static int turn = 0;
    for (auto _ : st) {
        // Alternate between a value, a flag and a value of the other tab.
        const int field = (++turn % 3 == 0) ? 61 : (turn % 3 == 1 ? 3 : 70);
        f.window->selectField(field);
        QCoreApplication::processEvents();  // the repaint
    }
    st.counters["records"] = f.state->store.recordCount();
}
BENCHMARK(BM_SelectField)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

void BM_ScrollOneRecord(benchmark::State& st) {
    Fixture& f = Fixture::get();
    QScrollBar* bar = f.window->recordScrollBar();
    for (auto _ : st) {
        bar->setValue(bar->value() < kRecords ? bar->value() + 1 : 1);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollOneRecord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

void BM_LoadRunFromMenu(benchmark::State& st) {
    Fixture& f = Fixture::get();
    QAction* open = f.window->findChild<QAction*>("OpenKissfile");
    for (auto _ : st) {
        open->trigger();
        QCoreApplication::processEvents();
    }
    st.counters["records"] = f.state->store.recordCount();
}
BENCHMARK(BM_LoadRunFromMenu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(8)
    ->ReportAggregatesOnly(true);

// "Write CSV File" of the full store, beside the input file.
void BM_WriteCsvFile(benchmark::State& st) {
    Fixture& f = Fixture::get();
    QAction* write = f.window->findChild<QAction*>("WriteCsvFile");
    for (auto _ : st) write->trigger();
    st.counters["records"] = f.state->store.recordCount();
}
BENCHMARK(BM_WriteCsvFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The screenshot without the converter on the PATH: the start fails at once,
// so the time is the capture, the bitmap and the PNG made in-process (256
// colours, the background transparent).
void BM_Screenshot(benchmark::State& st) {
    Fixture& f = Fixture::get();
    f.window->setImagePath(QFile::encodeName(f.dir.path() + "/").toStdString());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(f.dir.path()));
    for (auto _ : st) f.window->screenshotButton()->click();
    qputenv("PATH", path);
}
BENCHMARK(BM_Screenshot)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Recent runs of the benchmark stay out of the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    // Load runs leave their decode dump in the working directory.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
