// The last eight load runs, each its file list and the kind of its files,
// newest first, remembered between sessions in the program's settings.
#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "intake/intake.h"

class QSettings;

namespace orlisk::ui {

class UserSettings;

struct RecentRun {
    std::optional<LoadKind> kind;  // none: each file read by the kind its name says (a drop)
    QStringList files;             // in reading order
    bool operator==(const RecentRun&) const = default;
};

class RecentRuns {
public:
    static constexpr int kMaxRuns = 8;

    // Reads and writes `settings`, which outlives the list.
    explicit RecentRuns(UserSettings& settings);
    ~RecentRuns();

    const QList<RecentRun>& runs() const { return runs_; }
    // Puts the run first; the same run seen earlier moves up instead of
    // appearing twice, and the ninth falls off.
    void add(const RecentRun& run);
    void clear();

    // The menu's caption of a run, numbered from 1.
    static QString caption(int number, const RecentRun& run);

private:
    void save();

    QSettings& settings_;
    QList<RecentRun> runs_;
};

}  // namespace orlisk::ui
