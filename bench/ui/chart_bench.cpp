// The chart with a full store of 20,000 records, on the offscreen platform:
// a zoom step (the wheel), a pan step (what a drag does per mouse move) and a
// click that shows a record, each up to the chart repainted; in the main
// window's chart and in the chart window (four fields), on the record axis
// and on the time axis. The records come in eight passes a day apart, so the
// time axis has its gaps.
//
// Each measurement is one action (Iterations(1)), repeated, so the median
// reported is the median of single actions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "model/record_time.h"
#include "model/state.h"
#include "ui/chart_window.h"
#include "ui/main_window.h"
#include "ui/trend_chart.h"
#include "ui/ui_seam.h"

namespace {

using namespace orlisk;
using namespace orlisk::ui;

constexpr int kRecords = RecordStore::kCapacity;
constexpr std::int64_t kStart = 1781000000;

class BenchSeam : public UiSeam {
public:
    FileChoice chooseFiles(QWidget*, LoadKind, UserSettings&) override { return {}; }
    void showMessage(QWidget*, const QString&, const QString&) override {}
    void pumpEvents() override { QCoreApplication::processEvents(); }
};

void fill(AppState& state) {
    initCatalogue(state);
    state.store.resize(kRecords);
    for (int r = 1; r <= kRecords; ++r) {
        BeaconRecord& rec = state.store.record(r);
        const int pass = (r - 1) / (kRecords / 8), i = (r - 1) % (kRecords / 8);
        const std::int64_t t = kStart + pass * 86400 + i * 10;
        for (int f = 0; f < kShownFieldCount; ++f)
            rec.values[static_cast<std::size_t>(f)] = 1000 * std::sin(r / 300.0 + f) + f;
        rec.time = formatRecordTime(t * 1000) + " UTC";
        rec.route = "QX4TLM -> QY07GS";
    }
}

struct Fixture {
    Fixture() : state(std::make_unique<AppState>()) {
        window = std::make_unique<MainWindow>(*state, seam,
                                              WindowOptions{QString(), dir.filePath("settings.ini")});
        fill(*state);  // after the window's start-up, which empties the store
        window->show();
        window->selectField(61);
        window->onRecordScrollChange();
        chartWindow = window->openChartWindow();
        chartWindow->setFields({61, 58, 70, 72});
        QCoreApplication::processEvents();
        if (state->store.recordCount() != kRecords)
            qFatal("the store holds %d records", state->store.recordCount());
    }
    // Made on first use and gone before the application is.
    static std::unique_ptr<Fixture>& instance() {
        static std::unique_ptr<Fixture> f;
        return f;
    }
    static Fixture& get() {
        if (!instance()) instance() = std::make_unique<Fixture>();
        return *instance();
    }
    // The chart of a view (0 the main window's, 1 the chart window's) on its axis.
    ChartView* view(const benchmark::State& st) {
        ChartView* chart = st.range(0) == 0 ? static_cast<ChartView*>(window->chart()) : chartWindow->chart();
        const bool time = st.range(1) != 0;
        if (st.range(0) == 0)
            chart->setTimeAxis(time);
        else
            chartWindow->timeAxisSwitch()->setChecked(time);
        chart->showWhole();
        QCoreApplication::processEvents();
        return chart;
    }
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    BenchSeam seam;
    std::unique_ptr<MainWindow> window;
    ChartWindow* chartWindow = nullptr;
};

void label(benchmark::State& st) {
    st.SetLabel(std::string(st.range(0) == 0 ? "main chart" : "chart window") +
                (st.range(1) != 0 ? ", time axis" : ", record axis"));
    st.counters["records"] = kRecords;
}

// The wheel, one step in and one step out in turn, from the whole store.
void BM_ZoomStep(benchmark::State& st) {
    Fixture& f = Fixture::get();
    ChartView* chart = f.view(st);
    const QPoint at(chart->axisRect()->center());
    static int turn = 0;
    for (auto _ : st) {
        const int delta = (turn++ % 2 == 0) ? 120 : -120;
        QWheelEvent e(at, chart->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(chart, &e);
        QCoreApplication::processEvents();  // the queued replot
    }
    label(st);
}

// Zoomed to a quarter of the store, the range moved by 1% each step, as a drag does.
void BM_PanStep(benchmark::State& st) {
    Fixture& f = Fixture::get();
    ChartView* chart = f.view(st);
    const QCPRange whole = chart->wholeRange();
    chart->setKeyRange(QCPRange(whole.lower, whole.lower + whole.size() / 4));
    int turn = 0;
    for (auto _ : st) {
        const double step = whole.size() / 100 * ((turn++ / 50) % 2 == 0 ? 1 : -1);
        chart->xAxis->setRange(chart->xAxis->range() + step);
        QCoreApplication::processEvents();
    }
    label(st);
}

// A click on a record of the whole store: the record shown, the scroll bar,
// both markers and the repaint.
void BM_ClickToRecord(benchmark::State& st) {
    Fixture& f = Fixture::get();
    ChartView* chart = f.view(st);
    const QCPAxis* values = st.range(0) == 0 ? chart->yAxis : f.chartWindow->chart()->valueAxis(0);
    static int turn = 0;  // a different record at each repetition
    int shown = 0;        // clicks that showed another record
    for (auto _ : st) {
        const int record = 1 + (turn++ * 997) % kRecords;
        const auto key = chart->source()->key(record, chart->axis());
        const QPoint at(qRound(chart->xAxis->coordToPixel(*key)),
                        qRound(values->coordToPixel(chart->source()->value(record, 61))));
        QMouseEvent press(QEvent::MouseButtonPress, at, chart->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, chart->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        const int before = f.window->recordScrollBar()->value();
        QCoreApplication::sendEvent(chart, &press);
        QCoreApplication::sendEvent(chart, &release);
        QCoreApplication::processEvents();
        if (f.window->recordScrollBar()->value() != before) ++shown;
    }
    label(st);
    st.counters["shown"] = shown;
}

void views(benchmark::internal::Benchmark* b) {
    for (int view : {0, 1})
        for (int time : {0, 1}) b->Args({view, time});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(40)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ZoomStep)->Apply(views);
BENCHMARK(BM_PanStep)->Apply(views);
BENCHMARK(BM_ClickToRecord)->Apply(views);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Fixture::instance().reset();
    return 0;
}
