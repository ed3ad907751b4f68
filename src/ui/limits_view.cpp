/*
 * Shows the field limits on the main window: it reads limits.ini when built, tints each value box
 * by the level of the record shown, keeps a count label at the right end of the status line, steps
 * between records holding an out-of-limits value, and offers a dialog that edits one field's
 * limits and saves the whole set. showRecord fills levels_ and hits_, which tint, refreshTooltips
 * and paintCount then read. setLimits is the one path for new limits: it hands them to the alarms,
 * tooltips, field view, count and charts, then emits limitsChanged.
 */
#include "ui/limits_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "export/atomic_file.h"
#include "intake/conf_ini.h"
#include "live/live_pipeline.h"
#include "model/beacon_layout.h"
#include "ui/chart_window.h"
#include "ui/field_names.h"
#include "ui/house_palette.h"
#include "ui/latin1.h"
#include "ui/limit_alarms.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/trend_chart.h"

namespace orlisk::ui {

namespace {

// Indexes kBeaconFields with no range check, so field must be a valid shown-field index.
const FieldLayout& layoutOf(int field) {
    return kBeaconFields[static_cast<std::size_t>(field)];
}

// Keys of the limits file in the order the editor shows them.
constexpr std::array<const char*, 4> kBoundKeys{"red_low", "yellow_low", "yellow_high", "red_high"};

// An absent bound is stored as the sentinel `none` (kNoLow for the two lows, kNoHigh for the two
// highs) and becomes empty text, so the editor shows its "none" placeholder; any other value is
// written by plainText with default formatting.
QString boundText(double v, double none) {
    return v == none ? QString() : QString::fromStdString(plainText(v, {}));
}

}  // namespace

LimitsView::LimitsView(MainWindow& window, const QString& configDir, const QString& userConfigDir,
                       const QString& settingsFile)
    : QObject(&window), window_(window) {
    // The file is read before the alarms are made, so the alarms start with the limits just read.
    load(configDir, userConfigDir);
    alarms_ = new LimitAlarms(settingsFile, this);
    alarms_->setLimits(limits_);
    alarms_->setNumberFormat(window.numberFormat());
    // Each live beacon the window reports reaches the alarms with its record, so the alarms follow
    // the pass beacon by beacon.
    window.addLiveBeaconObserver([this](const BeaconEvent& e) { alarms_->observe(e.record); });

    auto* chartMenu = window.findChild<QMenu*>(QStringLiteral("MnuChart"));
    // The stepping actions join the chart menu when the window has one, else a "Limits" menu of
    // their own.
    QMenu* menu = chartMenu != nullptr ? chartMenu : window.menuBar()->addMenu(QStringLiteral("Limits"));
    menu->addSeparator();
    next_ = menu->addAction(QStringLiteral("Next out-of-limits record"));
    next_->setObjectName(QStringLiteral("MnuNextOutOfLimits"));
    next_->setShortcut(QKeySequence(Qt::Key_F8));
    previous_ = menu->addAction(QStringLiteral("Previous out-of-limits record"));
    previous_->setObjectName(QStringLiteral("MnuPreviousOutOfLimits"));
    previous_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    connect(next_, &QAction::triggered, this, [this] { stepToRecord(1); });
    connect(previous_, &QAction::triggered, this, [this] { stepToRecord(-1); });

    auto* settings = window.findChild<QMenu*>(QStringLiteral("MnuShareSettings"));
    // The editor and the notification switch go into the sharing settings menu if there is one,
    // else into a new "Settings" menu.
    if (settings == nullptr) settings = window.menuBar()->addMenu(QStringLiteral("Settings"));
    QAction* edit = settings->addAction(QStringLiteral("Limits..."));
    edit->setObjectName(QStringLiteral("MnuLimits"));
    connect(edit, &QAction::triggered, this, &LimitsView::showEditor);
    QAction* notify = settings->addAction(QStringLiteral("Desktop notifications of limits"));
    notify->setObjectName(QStringLiteral("MnuLimitNotifications"));
    notify->setCheckable(true);
    notify->setChecked(alarms_->notificationsOn());
    notify->setToolTip(
        QStringLiteral("During a live pass, a desktop notification when a value turns yellow or red"));
    // The check mark starts from the alarms' own state and each toggle goes straight back to them.
    connect(notify, &QAction::toggled, alarms_, &LimitAlarms::setNotificationsOn);

    // The count sits at the right end of the status line, which gives up the
    // room only while there are limits.
    count_ = new QLabel(window.statusLine()->parentWidget());
    count_->setObjectName(QStringLiteral("LimitsCount"));
    count_->setFont(window.statusLine()->font());
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count stays hidden until showCount finds limits to count against.
    count_->hide();

    // S and B: what the two one-letter controls do.
    window.screenshotButton()->setToolTip(
        QStringLiteral("Screenshot: save the window as a PNG picture in the screenshot folder"));
    window.barLineSwitch()->setToolTip(QStringLiteral("B: the chart as bars (ticked) or as a line"));

    // Tooltips, count and chart limits are set once here for the limits just read; later changes
    // come through setLimits.
    refreshTooltips();
    showCount();
    followTheme(count_, [this] { paintCount(); });
    applyToCharts();
    // One fault is shown as it is; several show the first and how many follow, e.g. three faults
    // give "first fault (and 2 more faults in the limits file)".
    if (!problems_.isEmpty())
        window.setStatusText(problems_.size() == 1
                                 ? problems_.front()
                                 : QStringLiteral("%1 (and %2 more faults in the limits file)")
                                       .arg(problems_.front())
                                       .arg(problems_.size() - 1));
}

void LimitsView::load(const QString& configDir, const QString& userConfigDir) {
    const std::vector<std::string> candidates =
        configFileCandidates("limits.ini", QFile::encodeName(configDir).toStdString(),
                             QFile::encodeName(userConfigDir).toStdString());
    // Skipped candidates are reported as problems, but the search still yields the first file it
    // could use, or an empty path.
    const ConfigFile file = findConfigFile(candidates, kMaxLimitsFileBytes);
    for (const std::string& s : file.skipped) problems_ << QString::fromLocal8Bit(s.c_str());
    readPath_ = QFile::decodeName(QByteArray::fromStdString(file.path));
    // The editor writes the file that was read, so that its edits are the ones
    // read at the next start; without one, the user's own.
    savePath_ = !readPath_.isEmpty()      ? readPath_
                : userConfigDir.isEmpty() ? QString()
                                          : QFile::decodeName(QByteArray::fromStdString(candidates.back()));
    // With no file read, limits_ keeps its default value and the parser is never run.
    if (readPath_.isEmpty()) return;
    LimitsParse parsed = limitsOf(file);
    for (const std::string& e : parsed.errors) problems_ << QString::fromStdString(e);
    limits_ = std::move(parsed.limits);
}

// Tooltips come before refreshFieldView and showCount, so the redrawn view and count already use
// the new limits.
void LimitsView::setLimits(const LimitSet& limits) {
    limits_ = limits;
    alarms_->setLimits(limits_);
    refreshTooltips();
    window_.refreshFieldView();
    showCount();
    applyToCharts();
    emit limitsChanged();
}

// Only charts that are children of the window when this runs are reached.
void LimitsView::applyToCharts() {
    // No limits anywhere leaves the charts as they were drawn.
    for (TrendChart* chart : window_.findChildren<TrendChart*>()) chart->setLimits(limits_);
    for (MultiFieldChart* chart : window_.findChildren<MultiFieldChart*>()) chart->setLimits(limits_);
}

// The folder is created first so a first save into an empty user folder works; on a failed write
// the current limits stay as they are and only the message is returned.
QString LimitsView::saveLimits(const LimitSet& limits) {
    if (savePath_.isEmpty()) return QStringLiteral("no configuration folder to save limits.ini in");
    QDir().mkpath(QFileInfo(savePath_).absolutePath());
    const std::string error = writeFileAtomically(
        QFile::encodeName(savePath_).toStdString(),
        "# Limits of the Orlisk beacon fields, written by the window.\n\n" + limitsIniText(limits));
    if (!error.empty())
        return savePath_ + QStringLiteral(" could not be written: ") + QString::fromStdString(error);
    setLimits(limits);
    return {};
}

// None gives an invalid QColor.
QColor LimitsView::levelBackground(LimitLevel level) {
    // Both pairs keep a contrast of at least 4.5:1 in either scheme.
    const HouseColours& c = houseColours();
    return level == LimitLevel::Red ? c.redBox : level == LimitLevel::Yellow ? c.yellowBox : QColor();
}

// Only tint calls this, and only for Yellow or Red; every level other than Red gets the yellow
// text colour.
QColor LimitsView::levelText(LimitLevel level) {
    const HouseColours& c = houseColours();
    return level == LimitLevel::Red ? c.redBoxText : c.yellowBoxText;
}

// All three colour groups are set so the tint holds while the window is inactive or the box is
// disabled; a field at None keeps the palette it was given.
QPalette LimitsView::tint(int field, QPalette base) const {
    const LimitLevel level = levels_[static_cast<std::size_t>(field)];
    if (level == LimitLevel::None) return base;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        base.setColor(group, QPalette::Base, levelBackground(level));
        base.setColor(group, QPalette::Text, levelText(level));
    }
    return base;
}

// Three lines: display name, unit ("none" when it has none) and key; the editor uses only the
// first line.
QString LimitsView::fieldName(int field) {
    const FieldLayout& f = layoutOf(field);
    QString name = fieldDisplayName(field);
    name += QStringLiteral("\nunit: %1").arg(f.unit.empty() ? QStringLiteral("none") : latin1(f.unit));
    name += QStringLiteral("\nkey: %1").arg(latin1(f.key));
    return name;
}

// The option button and unit label get name and limits; the value box also gets, on top, what the
// shown value hit when it is out of limits.
void LimitsView::refreshTooltips() {
    for (int i = 0; i < kShownFieldCount; ++i) {
        QString tip = fieldName(i);
        const std::string bounds = describeLimits(limits_.of(i), isFlagField(i));
        if (!bounds.empty()) tip += QStringLiteral("\nlimits:\n") + QString::fromStdString(bounds);
        window_.optionButton(i)->setToolTip(tip);
        window_.unitLabel(i)->setToolTip(tip);
        const auto idx = static_cast<std::size_t>(i);
        if (hits_[idx].level != LimitLevel::None)
            tip = QString::fromStdString(describeHit(hits_[idx])) + QStringLiteral("\n") + tip;
        window_.valueBox(i)->setToolTip(tip);
    }
}

// With no record, every field reads as within limits. A box is repainted only when its level
// changes, and tooltips are rebuilt only when a level or the bound hit changed: a value moving
// from yellow-high to red-high changes both, while one that stays at red-high changes neither. The
// count is redrawn on every call.
void LimitsView::showRecord(const BeaconRecord* record) {
    int out = 0;
    bool changed = false;
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        const LimitHit hit = record != nullptr ? limits_.check(i, record->values[idx]) : LimitHit{};
        out += hit.level != LimitLevel::None ? 1 : 0;
        const bool levelChanged = hit.level != levels_[idx];
        changed = changed || levelChanged || hit.bound != hits_[idx].bound;
        hits_[idx] = hit;
        levels_[idx] = hit.level;
        if (levelChanged) window_.valueBox(i)->setPalette(tint(i, window_.boxPalette(i)));
    }
    outShown_ = out;
    if (changed) refreshTooltips();
    showCount();
}

// The status line gives up the label's width plus a 4-pixel gap when the label appears and takes
// the same back when limits vanish; the visibility check keeps either move from happening twice.
void LimitsView::showCount() {
    StatusLine* status = window_.statusLine();
    if (limits_.empty()) {
        if (count_->isVisible()) {
            placePinned(status, status->geometry().adjusted(0, 0, count_->width() + 4, 0), kStatusPins);
            count_->hide();
        }
        return;
    }
    if (!count_->isVisible()) {
        // The width is measured on a two-digit count plus 6 pixels of padding, so a typical count
        // fits without resizing.
        const int width = count_->fontMetrics().horizontalAdvance(QStringLiteral("93 out of limits")) + 6;
        const QRect s = status->geometry();
        // Both keep to the bottom row when the window grows.
        placePinned(status, s.adjusted(0, 0, -(width + 4), 0), kStatusPins);
        placePinned(count_, QRect(s.right() + 1 - width, s.top(), width, s.height()),
                    Pin::MoveRight | Pin::MoveDown);
        count_->show();
    }
    count_->setText(QStringLiteral("%1 out of limits").arg(outShown_));
    paintCount();
    count_->setToolTip(
        QStringLiteral("values of the record shown that are out of limits (F8: next record "
                       "out of limits, Shift+F8: previous)"));
}

// The worst level is the greatest by the enum's order; with no level set the count takes the
// secondary text colour.
void LimitsView::paintCount() {
    LimitLevel worst = LimitLevel::None;
    for (LimitLevel l : levels_) worst = std::max(worst, l);
    const HouseColours& c = houseColours();
    setTextColour(count_, worst == LimitLevel::Red      ? c.redCount
                          : worst == LimitLevel::Yellow ? c.yellowCount
                                                        : c.secondaryText);
}

// Records run from 1 to recordCount; the search starts one step away, so the record at `from`
// never counts. For example from 5 with step -1 checks 4, 3, 2, 1 and stops. Only active fields
// are checked, and with no limits the answer is 0 at once.
int LimitsView::findRecord(int from, int step) const {
    const RecordStore& store = window_.state().store;
    if (limits_.empty()) return 0;
    for (int r = from + step; r >= 1 && r <= store.recordCount(); r += step) {
        const BeaconRecord& rec = store.record(r);
        for (int field : limits_.activeFields())
            if (limits_.check(field, rec.values[static_cast<std::size_t>(field)]).level != LimitLevel::None)
                return r;
    }
    return 0;
}

void LimitsView::stepToRecord(int step) {
    if (limits_.empty()) {
        window_.setStatusText(QStringLiteral("no limits: Settings > Limits... sets them"));
        return;
    }
    // The record scroll bar's value is taken as the record shown now.
    const int found = findRecord(window_.recordScrollBar()->value(), step);
    if (found == 0) {
        window_.setStatusText(step > 0 ? QStringLiteral("no later record is out of limits")
                                       : QStringLiteral("no earlier record is out of limits"));
        return;
    }
    window_.goToRecord(found);
}

void LimitsView::showEditor() {
    // The dialog deletes itself when closed, and open() returns at once, so everything after this
    // runs through the connections made below.
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("LimitsDialog"));
    dialog->setWindowTitle(QStringLiteral("Limits"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout;
    auto* field = new QComboBox(dialog);
    field->setObjectName(QStringLiteral("LimitsField"));
    for (int i = 0; i < kShownFieldCount; ++i)
        field->addItem(fieldName(i).section(QLatin1Char('\n'), 0, 0) + QStringLiteral(" - ") +
                       latin1(layoutOf(i).key));
    form->addRow(QStringLiteral("Field"), field);
    std::array<QLineEdit*, 4> bounds{};
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        bounds[k] = new QLineEdit(dialog);
        bounds[k]->setObjectName(QString::fromLatin1(kBoundKeys[k]));
        bounds[k]->setPlaceholderText(QStringLiteral("none"));
        form->addRow(QString::fromLatin1(kBoundKeys[k]), bounds[k]);
    }
    std::array<QComboBox*, 2> flags{};
    for (std::size_t k = 0; k < flags.size(); ++k) {
        flags[k] = new QComboBox(dialog);
        flags[k]->setObjectName(k == 0 ? QStringLiteral("red_when") : QStringLiteral("yellow_when"));
        // Each combo's index is the flag value plus one: index 0 "never" stands for -1, indexes 1
        // and 2 for 0 and 1.
        flags[k]->addItems({QStringLiteral("never"), QStringLiteral("0"), QStringLiteral("1")});
        form->addRow(k == 0 ? QStringLiteral("red_when") : QStringLiteral("yellow_when"), flags[k]);
    }
    auto* problem = new QLabel(dialog);
    problem->setObjectName(QStringLiteral("LimitsProblem"));
    problem->setWordWrap(true);
    followTheme(problem, [problem] { setTextColour(problem, houseColours().errorText); });
    auto* where = new QLabel(
        QStringLiteral("Numbers take '.' as the decimal point; saved to %1").arg(savePath_), dialog);
    where->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(where);
    layout->addWidget(problem);
    layout->addWidget(buttons);

    // The lambda holds copies of the widget pointers. Bounds are editable only for non-flag fields
    // and flag choices only for flag fields; any earlier problem text is cleared.
    auto showField = [=, this](int f) {
        const FieldLimits& l = limits_.of(f);
        const bool flag = isFlagField(f);
        const std::array<double, 4> v{l.redLow, l.yellowLow, l.yellowHigh, l.redHigh};
        for (std::size_t k = 0; k < bounds.size(); ++k) {
            bounds[k]->setText(boundText(v[k], k < 2 ? FieldLimits::kNoLow : FieldLimits::kNoHigh));
            bounds[k]->setEnabled(!flag);
        }
        flags[0]->setCurrentIndex(l.redWhen + 1);
        flags[1]->setCurrentIndex(l.yellowWhen + 1);
        for (QComboBox* c : flags) c->setEnabled(flag);
        problem->clear();
    };
    connect(field, &QComboBox::currentIndexChanged, dialog, showField);
    field->setCurrentIndex(window_.selectedField());
    // setCurrentIndex signals only when the index changes, and a fresh combo already sits at 0, so
    // the first field is filled by this direct call.
    showField(window_.selectedField());
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        // The field's section as a limits file would hold it: the same reader
        // checks it, so the editor and the file accept the same limits.
        const int f = field->currentIndex();
        // For a non-flag field with key K and only yellow_low filled as 3.3, the text is
        // "[K]\nyellow_low = 3.3\n"; empty boxes write no line and so stay unset.
        std::string text = "[";
        text += layoutOf(f).key;
        text += "]\n";
        for (std::size_t k = 0; k < bounds.size(); ++k)
            if (!bounds[k]->text().trimmed().isEmpty() && !isFlagField(f))
                text += std::string(kBoundKeys[k]) + " = " + bounds[k]->text().trimmed().toStdString() + "\n";
        if (isFlagField(f)) {
            // "never" writes no line; indexes 1 and 2 write 0 and 1.
            if (flags[0]->currentIndex() > 0)
                text += "red_when = " + std::to_string(flags[0]->currentIndex() - 1) + "\n";
            if (flags[1]->currentIndex() > 0)
                text += "yellow_when = " + std::to_string(flags[1]->currentIndex() - 1) + "\n";
        }
        const LimitsParse parsed = parseLimits(text, "limits");
        if (!parsed.errors.empty()) {
            QStringList lines;
            for (const std::string& e : parsed.errors)
                lines << QString::fromStdString(e.substr(e.find(": ") + 2));  // the line number is the form's
            problem->setText(lines.join(QLatin1Char('\n')));
            return;
        }
        // Only the chosen field changes; every other field keeps the limits held now.
        LimitSet all = limits_;
        all.set(f, parsed.limits.of(f));
        // The dialog stays open both on failure, showing why, and on success, so several fields
        // can be edited in turn.
        const QString error = saveLimits(all);
        if (!error.isEmpty()) {
            problem->setText(error);
            return;
        }
        problem->clear();
        window_.setStatusText(
            QStringLiteral("limits of %1 saved to %2").arg(latin1(layoutOf(f).key), savePath_));
    });
    dialog->open();
}

}  // namespace orlisk::ui
