// What the window tests share: a seam with scripted answers and input files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "model/state.h"
#include "ui/main_window.h"
#include "ui/ui_seam.h"

class QCustomPlot;

namespace orlisk::ui::test {

class FakeSeam : public UiSeam {
public:
    struct Message {
        QString title;
        QString text;
        bool information = false;
    };

    std::deque<FileChoice> answers;  // one per dialog; cancelled when none is left
    int dialogs = 0;
    QList<Message> messages;
    int pumps = 0;
    std::function<void()> onPump;
    std::deque<QString> saveAnswers;  // one per save dialog; cancelled when none is left
    QStringList saveSuggestions;      // what each save dialog was opened with

    FileChoice chooseFiles(QWidget*, LoadKind, UserSettings&) override {
        ++dialogs;
        if (answers.empty()) return {};
        FileChoice c = answers.front();
        answers.pop_front();
        return c;
    }
    void showMessage(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({title, text});
    }
    void showInformation(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({title, text, true});
    }
    void pumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
    QString chooseSaveFile(QWidget*, const QString&, const QString& suggested, const QString&) override {
        saveSuggestions << suggested;
        if (saveAnswers.empty()) return {};
        QString a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
};

FileChoice chosen(const QStringList& paths);
FileChoice cancelled();

// A window on a fresh state, with no conf.ini unless the folder holds one,
// and settings of its own.
struct WindowUnderTest {
    explicit WindowUnderTest(const QString& configDir = QString());
    std::unique_ptr<AppState> state;
    FakeSeam seam;
    QTemporaryDir settingsDir;  // recent runs go here, never into the user's settings
    std::unique_ptr<MainWindow> window;
};

// A window whose settings, sharing settings and queue live in a folder of
// its own, and that can be opened again on them, as after a restart.
struct ReopenableWindow {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    FakeSeam seam;
    std::unique_ptr<MainWindow> window;
    ReopenableWindow() { open(); }
    void open();
};

// Input files, written into dir. Beacon times start at startEpoch, one a minute.
QString writeKissLog(const QDir& dir, const QString& name, int beacons, std::int64_t startEpoch,
                     bool timestamps = true);
QString writeSatnogsCsv(const QDir& dir, const QString& name, int beacons, std::int64_t startEpoch);
QString writeFile(const QDir& dir, const QString& name, const std::string& bytes);

// Puts n records straight into the store: record r has value r in every
// field 0..92, time "2026-06-09 HH:MM:SS UTC" r seconds after 10:00:00.
void fillStore(AppState& state, int n);

// One KISS frame of a beacon whose runtime is `runtime`, its other values
// those of a typical beacon.
std::string kissBeaconFrame(std::uint16_t runtime);

// The chart drawn as on screen, at its own size.
QImage renderChart(QCustomPlot& chart);
// Whether a pixel of exactly this colour lies within `radius` pixels of `at`.
bool colourNear(const QImage& image, QPoint at, const QColor& colour, int radius = 2);

// What a GTK theme hands a Qt program: an application palette, light (as
// Adwaita's) or dark (as Adwaita:dark's), and palettes of their own for the
// classes it themes.
void useDesktopPalette(bool dark);
// The environment's ORLISK_TEST_DESKTOP=dark gives the dark one (the layout
// test runs under both); else nothing is changed.
void useDesktopPaletteFromEnvironment();

}  // namespace orlisk::ui::test
