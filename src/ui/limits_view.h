// The window's side of the field limits: the level colour and tooltip of each
// value box, the count of values out of limits beside the record counter,
// stepping to the next or previous record out of limits, the tooltips that
// name each field's unit and stable key, and the Settings > "Limits..." editor.
// Without a limits file the window looks and works as it always has.
#pragma once

#include <array>

#include <QObject>
#include <QString>
#include <QStringList>

#include "model/field_limits.h"
#include "model/state.h"
#include "model/value_text.h"

class QLabel;
class QAction;

namespace orlisk::ui {

class LimitAlarms;
class MenuActions;
class RecordView;
class StatusLine;
class UserSettings;

// What the limits show on and are reached from.
struct LimitsParts {
    const AppState& state;
    RecordView& records;
    StatusLine& status;
    const MenuActions& menus;
    const NumberFormat& fmt;
    QWidget* window;  // the editor's parent
};

class LimitsView : public QObject {
    Q_OBJECT

public:
    // Reads limits.ini from configDir, else from the user's configuration
    // folder (userConfigDir/orlisk-decoder/), which is where the editor saves.
    // The switch of the live pass's notifications is kept in `settings`.
    LimitsView(const LimitsParts& parts, const QString& configDir, const QString& userConfigDir,
               UserSettings& settings);

    const LimitSet& limits() const { return limits_; }
    const QString& filePath() const { return readPath_; }
    const QString& savePath() const { return savePath_; }
    // "FILE:LINE: what" of each fault of the file read.
    const QStringList& problems() const { return problems_; }

    // New limits, shown at once; saveLimits also writes them to savePath()
    // through the durable writer and returns why that failed (empty: saved).
    void setLimits(const LimitSet& limits);
    QString saveLimits(const LimitSet& limits);

    // Colours, tooltips and the count for the record shown (nullptr: none).
    void showRecord(const BeaconRecord* record);
    LimitLevel levelShown(int field) const { return levels_[static_cast<std::size_t>(field)]; }
    int outOfLimitsShown() const { return outShown_; }
    QLabel* countLabel() const { return count_; }
    // The alarms of a live pass; see limit_alarms.h.
    LimitAlarms* alarms() const { return alarms_; }

    // The nearest record after (step 1) or before (step -1) `from` with any
    // value out of limits; 0 when there is none.
    int findRecord(int from, int step) const;
    void stepToRecord(int step);

    // The first line of a field's tooltips: caption, what tells a shared
    // caption apart, unit and stable key.
    static QString fieldName(int field);

    void showEditor();

signals:
    // New limits: every chart that shows them takes them.
    void limitsChanged();

private:
    void load(const QString& configDir, const QString& userConfigDir);
    void refreshTooltips();
    void showCount();
    void paintCount();

    LimitsParts parts_;
    QString readPath_;
    QString savePath_;
    QStringList problems_;
    LimitSet limits_;
    std::array<LimitLevel, kShownFieldCount> levels_{};
    std::array<LimitHit, kShownFieldCount> hits_{};
    int outShown_ = 0;
    QLabel* count_ = nullptr;
    LimitAlarms* alarms_ = nullptr;
};

}  // namespace orlisk::ui
