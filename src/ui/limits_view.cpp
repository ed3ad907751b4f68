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
#include "model/beacon_layout.h"
#include "ui/field_names.h"
#include "ui/house_palette.h"
#include "ui/latin1.h"
#include "ui/limit_alarms.h"
#include "ui/menu_actions.h"
#include "ui/record_view.h"
#include "ui/status_line.h"
#include "ui/stretch.h"

namespace orlisk::ui {

namespace {

const FieldLayout& layoutOf(int field) {
    return kBeaconFields[static_cast<std::size_t>(field)];
}

// Keys of the limits file in the order the editor shows them.
constexpr std::array<const char*, 4> kBoundKeys{"red_low", "yellow_low", "yellow_high", "red_high"};

QString boundText(double v, double none) {
    return v == none ? QString() : QString::fromStdString(plainText(v, {}));
}

}  // namespace

LimitsView::LimitsView(const LimitsParts& parts, const QString& configDir, const QString& userConfigDir,
                       UserSettings& settings)
    : QObject(parts.window), parts_(parts) {
    load(configDir, userConfigDir);
    alarms_ = new LimitAlarms(settings, this);
    alarms_->setLimits(limits_);
    alarms_->setNumberFormat(parts.fmt);
    connect(&parts.records, &RecordView::recordShown, this, &LimitsView::showRecord);

    const MenuActions& m = parts.menus;
    connect(m.action(MenuId::NextOutOfLimits), &QAction::triggered, this, [this] { stepToRecord(1); });
    connect(m.action(MenuId::PreviousOutOfLimits), &QAction::triggered, this, [this] { stepToRecord(-1); });
    connect(m.action(MenuId::EditLimits), &QAction::triggered, this, &LimitsView::showEditor);
    QAction* notify = m.action(MenuId::LimitNotifications);
    notify->setChecked(alarms_->notificationsOn());
    connect(notify, &QAction::toggled, alarms_, &LimitAlarms::setNotificationsOn);

    // The count sits at the right end of the status line, which gives up the
    // room only while there are limits.
    count_ = new QLabel(parts.status.parentWidget());
    count_->setObjectName(QStringLiteral("LimitsCount"));
    count_->setFont(parts.status.font());
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count_->hide();

    refreshTooltips();
    showCount();
    followTheme(count_, [this] { paintCount(); });
    if (!problems_.isEmpty())
        parts.status.setStatus(problems_.size() == 1
                                   ? problems_.front()
                                   : QStringLiteral("%1 (and %2 more faults in the limits file)")
                                         .arg(problems_.front())
                                         .arg(problems_.size() - 1));
}

void LimitsView::load(const QString& configDir, const QString& userConfigDir) {
    const std::vector<std::string> candidates =
        configFileCandidates("limits.ini", QFile::encodeName(configDir).toStdString(),
                             QFile::encodeName(userConfigDir).toStdString());
    const ConfigFile file = findConfigFile(candidates, kMaxLimitsFileBytes);
    for (const std::string& s : file.skipped) problems_ << QString::fromLocal8Bit(s.c_str());
    readPath_ = QFile::decodeName(QByteArray::fromStdString(file.path));
    // The editor writes the file that was read, so that its edits are the ones
    // read at the next start; without one, the user's own.
    savePath_ = !readPath_.isEmpty()      ? readPath_
                : userConfigDir.isEmpty() ? QString()
                                          : QFile::decodeName(QByteArray::fromStdString(candidates.back()));
    if (readPath_.isEmpty()) return;
    LimitsParse parsed = limitsOf(file);
    for (const std::string& e : parsed.errors) problems_ << QString::fromStdString(e);
    limits_ = std::move(parsed.limits);
}

void LimitsView::setLimits(const LimitSet& limits) {
    limits_ = limits;
    alarms_->setLimits(limits_);
    refreshTooltips();
    parts_.records.refresh();
    showCount();
    emit limitsChanged();
}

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

QString LimitsView::fieldName(int field) {
    const FieldLayout& f = layoutOf(field);
    QString name = fieldDisplayName(field);
    name += QStringLiteral("\nunit: %1").arg(f.unit.empty() ? QStringLiteral("none") : latin1(f.unit));
    name += QStringLiteral("\nkey: %1").arg(latin1(f.key));
    return name;
}

void LimitsView::refreshTooltips() {
    for (int i = 0; i < kShownFieldCount; ++i) {
        QString tip = fieldName(i);
        const std::string bounds = describeLimits(limits_.of(i), isFlagField(i));
        if (!bounds.empty()) tip += QStringLiteral("\nlimits:\n") + QString::fromStdString(bounds);
        parts_.records.optionButton(i)->setToolTip(tip);
        parts_.records.unitLabel(i)->setToolTip(tip);
        const auto idx = static_cast<std::size_t>(i);
        if (hits_[idx].level != LimitLevel::None)
            tip = QString::fromStdString(describeHit(hits_[idx])) + QStringLiteral("\n") + tip;
        parts_.records.valueBox(i)->setToolTip(tip);
    }
}

void LimitsView::showRecord(const BeaconRecord* record) {
    int out = 0;
    bool changed = false;
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        const LimitHit hit = record != nullptr ? limits_.check(i, record->values[idx]) : LimitHit{};
        out += hit.level != LimitLevel::None ? 1 : 0;
        changed = changed || hit.level != levels_[idx] || hit.bound != hits_[idx].bound;
        hits_[idx] = hit;
        levels_[idx] = hit.level;
    }
    parts_.records.setLevels(levels_);
    outShown_ = out;
    if (changed) refreshTooltips();
    showCount();
}

void LimitsView::showCount() {
    StatusLine* status = &parts_.status;
    if (limits_.empty()) {
        if (count_->isVisible()) {
            placePinned(status, status->geometry().adjusted(0, 0, count_->width() + 4, 0), kStatusPins);
            count_->hide();
        }
        return;
    }
    if (!count_->isVisible()) {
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

void LimitsView::paintCount() {
    LimitLevel worst = LimitLevel::None;
    for (LimitLevel l : levels_) worst = std::max(worst, l);
    const HouseColours& c = houseColours();
    setTextColour(count_, worst == LimitLevel::Red      ? c.redCount
                          : worst == LimitLevel::Yellow ? c.yellowCount
                                                        : c.secondaryText);
}

int LimitsView::findRecord(int from, int step) const {
    const RecordStore& store = parts_.state.store;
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
        parts_.status.setStatus(QStringLiteral("no limits: Settings > Limits... sets them"));
        return;
    }
    const int found = findRecord(parts_.records.position(), step);
    if (found == 0) {
        parts_.status.setStatus(step > 0 ? QStringLiteral("no later record is out of limits")
                                         : QStringLiteral("no earlier record is out of limits"));
        return;
    }
    parts_.records.goToRecord(found);
}

void LimitsView::showEditor() {
    auto* dialog = new QDialog(parts_.window);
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
    field->setCurrentIndex(parts_.records.selectedField());
    showField(parts_.records.selectedField());
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        // The field's section as a limits file would hold it: the same reader
        // checks it, so the editor and the file accept the same limits.
        const int f = field->currentIndex();
        std::string text = "[";
        text += layoutOf(f).key;
        text += "]\n";
        for (std::size_t k = 0; k < bounds.size(); ++k)
            if (!bounds[k]->text().trimmed().isEmpty() && !isFlagField(f))
                text += std::string(kBoundKeys[k]) + " = " + bounds[k]->text().trimmed().toStdString() + "\n";
        if (isFlagField(f)) {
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
        LimitSet all = limits_;
        all.set(f, parsed.limits.of(f));
        const QString error = saveLimits(all);
        if (!error.isEmpty()) {
            problem->setText(error);
            return;
        }
        problem->clear();
        parts_.status.setStatus(
            QStringLiteral("limits of %1 saved to %2").arg(latin1(layoutOf(f).key), savePath_));
    });
    dialog->open();
}

}  // namespace orlisk::ui
