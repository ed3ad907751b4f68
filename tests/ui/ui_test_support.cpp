/*
 * Builds the fixtures the window tests share: scripted file-dialog answers, main windows wired to
 * a fake seam on their own state and settings paths, synthetic KISS and SatNOGS input files on
 * disk, a store filled directly with numbered records, and chart rendering with pixel probes. The
 * two window holders differ in lifetime: WindowUnderTest builds its window once at construction,
 * while ReopenableWindow can destroy and rebuild its window over the same state, seam and folder.
 * The palette helpers replace the application palette and per-class palettes, so layout tests can
 * also run under a dark desktop look.
 */
#include "ui_test_support.h"

#include <QApplication>
#include <QPalette>

#include <qcustomplot.h>
#include <QFile>

#include "synth.h"

namespace orlisk::ui::test {

// Marks the choice as Chosen and carries the paths exactly as given, including an empty list.
FileChoice chosen(const QStringList& paths) {
    FileChoice c;
    c.outcome = FileChoice::Outcome::Chosen;
    c.paths = paths;
    return c;
}

// A default-constructed FileChoice, which is also what FakeSeam returns when its queue is empty,
// so both reach the window as the same answer.
FileChoice cancelled() {
    return {};
}

// Members initialise in declaration order, and settingsDir comes before window, so its folder
// already exists when its path is used here; an empty configDir falls back to a fixed folder under
// the system temp path.
WindowUnderTest::WindowUnderTest(const QString& configDir)
    : state(std::make_unique<AppState>()),
      window(std::make_unique<MainWindow>(
          *state, seam,
          WindowOptions{configDir.isEmpty() ? QDir::tempPath() + "/orlisk-no-conf" : configDir,
                        settingsDir.filePath(QStringLiteral("settings.ini"))})) {}

void ReopenableWindow::open() {
    // The old window is destroyed before the new one is built, so two windows never exist at once
    // on the same state; state and seam outlive the rebuild, so the reopened window sees what the
    // previous one left behind.
    window.reset();
    WindowOptions o;
    o.configDir = dir.path() + QStringLiteral("/no-conf");
    o.settingsFile = dir.path() + QStringLiteral("/settings.ini");
    o.shareDataDir = dir.path() + QStringLiteral("/data");
    window = std::make_unique<MainWindow>(*state, seam, o);
}

// Truncates, so writing an existing name replaces its whole content; if the file cannot be opened,
// qFatal ends the test run. Returns the full path of the file.
QString writeFile(const QDir& dir, const QString& name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

QString writeKissLog(const QDir& dir, const QString& name, int beacons, std::int64_t startEpoch,
                     bool timestamps) {
    synth::KissOptions opt;
    opt.beacons = beacons;
    opt.startEpoch = startEpoch;
    opt.textTimestamps = timestamps;
    // Other stations' frames are interleaved only when text time stamps are on, one per beacon;
    // without stamps the log holds beacon frames alone.
    opt.otherPerBeacon = timestamps ? 1 : 0;
    return writeFile(dir, name, synth::kissLog(opt));
}

QString writeSatnogsCsv(const QDir& dir, const QString& name, int beacons, std::int64_t startEpoch) {
    synth::CsvOptions opt;
    opt.beacons = beacons;
    opt.startEpoch = startEpoch;
    return writeFile(dir, name, synth::satnogsCsv(opt));
}

// Records are addressed from 1 to n; each record's first kShownFieldCount values are set to r and
// every later value stays zero.
void fillStore(AppState& state, int n) {
    initCatalogue(state);
    state.store.resize(n);
    for (int r = 1; r <= n; ++r) {
        BeaconRecord& rec = state.store.record(r);
        rec.values.fill(0);
        for (int f = 0; f < kShownFieldCount; ++f) rec.values[static_cast<std::size_t>(f)] = r;
        const int s = r;
        char time[32];
        // Example: r = 3725 gives hour 10 + 3725/3600 = 11, minute 3725/60 % 60 = 2 and second
        // 3725 % 60 = 5, so the time part reads 11:02:05.
        std::snprintf(time, sizeof time, "2026-06-09 %02d:%02d:%02d UTC", 10 + s / 3600, s / 60 % 60, s % 60);
        rec.time = time;
        rec.route = "QX4TLM -> QY07GS";
        rec.mask = "70 06 A8 25 18 00 40 00 00 00 ";
    }
}

// The frame uses KISS command byte 0, and every value except runtime keeps its BeaconValues
// default, at the default frame length.
std::string kissBeaconFrame(std::uint16_t runtime) {
    synth::BeaconValues v;
    v.runtime = runtime;
    std::string s;
    synth::appendKissFrame(s, 0, synth::beaconAx25(v));
    return s;
}

// Replots first so the pixmap shows the current data; the conversion to RGB32 gives opaque pixels
// for colourNear to compare against.
QImage renderChart(QCustomPlot& chart) {
    chart.replot();
    return chart.toPixmap(chart.width(), chart.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Scans the (2·radius+1)-pixel square centred on at and skips points outside the image, so probes
// near an edge still work; with radius 2 that is 25 pixels. Comparing rgb() values means alpha
// plays no part in the match.
bool colourNear(const QImage& image, QPoint at, const QColor& colour, int radius) {
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    return false;
}

// All three colour groups receive the same colours, so inactive and disabled widgets draw like
// active ones; the highlight colour is the same in both modes.
void useDesktopPalette(bool dark) {
    const QColor window = dark ? QColor(53, 53, 53) : QColor(246, 245, 244);
    const QColor text = dark ? QColor(238, 238, 236) : QColor(46, 52, 54);
    const QColor base = dark ? QColor(45, 45, 45) : QColor(Qt::white);
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, dark ? QColor(60, 60, 60) : QColor(237, 237, 237));
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, dark ? QColor(60, 60, 60) : QColor(246, 245, 244));
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Light, dark ? QColor(80, 80, 80) : QColor(Qt::white));
        p.setColor(g, QPalette::Mid, dark ? QColor(40, 40, 40) : QColor(184, 182, 179));
        p.setColor(g, QPalette::Dark, dark ? QColor(20, 20, 20) : QColor(150, 150, 150));
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, dark ? QColor(20, 20, 20) : QColor(255, 255, 255));
        p.setColor(g, QPalette::ToolTipText, dark ? QColor(Qt::white) : text);
    }
    QApplication::setPalette(p);
    // These class palettes are set after the application palette and take precedence over it for
    // widgets of those classes.
    for (const char* cls : {"QMenuBar", "QMenu", "QTabBar", "QLabel", "QGroupBox", "QRadioButton",
                            "QCheckBox", "QAbstractButton", "QLineEdit", "QAbstractItemView", "QComboBox"})
        QApplication::setPalette(p, cls);
}

void useDesktopPaletteFromEnvironment() {
    // Any other value, or no variable at all, leaves the current palette untouched; the light
    // palette is never applied from here.
    if (qEnvironmentVariable("ORLISK_TEST_DESKTOP") == QLatin1String("dark")) useDesktopPalette(true);
}

}  // namespace orlisk::ui::test
