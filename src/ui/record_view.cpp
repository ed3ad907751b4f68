#include "ui/record_view.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>

#include "model/beacon_layout.h"
#include "ui/house_palette.h"

namespace orlisk::ui {

namespace {

QString objName(const char* base, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(index);
}

// The selected field's value box is outlined in the selection's colour: its
// background stays free for the limit levels, and no yellow or red outline
// can be taken for one.
class SelectionOutline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = std::max(2, fontMetrics().height() / 8);
        p.setPen(QPen(houseColours().highlight, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
};

// The record scroll bar. An arrow or a click in the track moves one record;
// Page Up and Page Down move ten, Home and End go to the ends.
class RecordScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
            setValue(value() + (e->key() == Qt::Key_PageDown ? kPage : -kPage));
            e->accept();
            return;
        }
        QScrollBar::keyPressEvent(e);
    }

private:
    static constexpr int kPage = 10;
};

// The captions were laid out for a narrower font than most systems have: a
// caption may take the room up to its value box, and one still too long is
// set a little tighter rather than cut.
void fitCaption(QRadioButton* option, QRect r, int rightLimit) {
    const int need = option->sizeHint().width();
    r.setWidth(std::clamp(need, r.width(), rightLimit - r.left()));
    if (need > r.width()) {
        const int text = option->fontMetrics().horizontalAdvance(option->text());
        QFont f = option->font();
        f.setLetterSpacing(QFont::PercentageSpacing,
                           std::max(90.0, 100.0 * (text - (need - r.width())) / text));
        option->setFont(f);
    }
    option->setGeometry(r);
}

}  // namespace

RecordView::RecordView(const AppState& state, const NumberFormat& fmt, QWidget* window)
    : QObject(window), state_(state), fmt_(fmt), window_(window) {
    setObjectName(QStringLiteral("RecordView"));
    optionGroup_ = new QButtonGroup(this);
    optionGroup_->setExclusive(true);
    connect(optionGroup_, &QButtonGroup::idClicked, this, &RecordView::selectField);
    selectionOutline_ = new SelectionOutline(window);
    selectionOutline_->setObjectName(QStringLiteral("SelectionOutline"));
    selectionOutline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectionOutline_->hide();
}

void RecordView::addFieldGrid(QGroupBox* frame, FieldRange fields, int firstRowTop, const Twips& tw,
                              const QFont& font, QStyle* optionStyle) {
    // Where the frame's caption is taller than the layout allowed for (the
    // fonts shrink less than the layout on a small screen), the rows move
    // down below it as far as the room under the last row allows, so that
    // no indicator runs into the caption or the frame's line under it.
    const int down = [&] {
        QStyleOptionGroupBox opt;
        opt.initFrom(frame);
        opt.text = frame->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const int captionBottom =
            frame->style()
                ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame)
                .bottom();
        const QRect first = tw.rect(120, firstRowTop, 1815, 255);
        const int indicator = optionStyle->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
        const int lastBottom = tw(firstRowTop + 240 * ((fields.last - fields.first) / 3) + 285);
        return std::clamp(captionBottom + 1 - (first.top() + (first.height() - indicator) / 2), 0,
                          std::max(0, frame->height() - 2 - lastBottom));
    }();
    for (int i = fields.first; i <= fields.last; ++i) {
        const int n = i - fields.first;
        const int top = firstRowTop + 240 * (n / 3);
        const int dx = 3360 * (n % 3);
        const auto idx = static_cast<std::size_t>(i);

        auto* option = new QRadioButton(QString::fromLatin1(state_.catalogue.caption(i)), frame);
        option->setObjectName(objName("FieldOption", i));
        option->setStyle(optionStyle);
        option->setFont(font);
        fitCaption(option, tw.rect(120 + dx, top, 1815, 255).translated(0, down), tw(2040 + dx) - 1);
        optionGroup_->addButton(option, i);

        auto* box = new QLineEdit(frame);
        box->setObjectName(objName("ValueBox", i));
        box->setGeometry(tw.rect(2040 + dx, top, 735, 285).translated(0, down));
        box->setReadOnly(true);
        boxColour_[idx] = BoxColour::Start;

        auto* unit = new QLabel(QString::fromLatin1(state_.catalogue.unit(i)), frame);
        unit->setObjectName(objName("UnitLabel", i));
        QRect r = tw.rect(2880 + dx, top, i == 76 || i == 77 ? 495 : 375, 255).translated(0, down);
        unit->setFont(font);
        // A unit wider than its place keeps its last letters, up to the frame's edge.
        const int need = unit->fontMetrics().horizontalAdvance(unit->text()) + 2;
        if (need > r.width()) r.setWidth(std::min(need, frame->width() - r.left()));
        unit->setGeometry(r);

        box->setFont(font);
        fieldOptions_[idx] = option;
        valueBoxes_[idx] = box;
        unitLabels_[idx] = unit;
    }
}

void RecordView::setControls(const RecordControls& controls) {
    controls_ = controls;
}

QScrollBar* RecordView::makeScrollBar(QWidget* parent) {
    scrollBar_ = new RecordScrollBar(Qt::Horizontal, parent);
    scrollBar_->setObjectName(QStringLiteral("RecordScrollBar"));
    scrollBar_->setRange(1, 1);
    scrollBar_->setValue(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(1);
    // A drag is taken when the thumb is let go, not while it moves.
    scrollBar_->setTracking(false);
    scrollBar_->setFocusPolicy(Qt::StrongFocus);
    // Left goes back a record and Right forward, as the arrows point.
    scrollBar_->setInvertedControls(false);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &RecordView::onScrollChange);
    return scrollBar_;
}

bool RecordView::fieldPicked() const {
    return optionGroup_->checkedButton() != nullptr;
}

int RecordView::position() const {
    return scrollBar_->value();
}

void RecordView::paintColours() {
    const HouseColours& c = houseColours();
    for (int i = 0; i < kShownFieldCount; ++i) {
        setTextColour(fieldOptions_[static_cast<std::size_t>(i)], c.text);
        setTextColour(unitLabels_[static_cast<std::size_t>(i)], c.text);
    }
    setTextColour(controls_.route, c.accentText);
    QPalette p = controls_.counter->palette();
    p.setColor(QPalette::Base, c.form);
    controls_.counter->setPalette(p);
    setTextColour(controls_.counter, c.text);
    // Value boxes: one palette per highlight state, shared by all boxes.
    for (std::size_t i = 0; i < boxPalettes_.size(); ++i) {
        QPalette box = window_->palette();
        box.setColor(QPalette::WindowText, c.text);
        box.setColor(QPalette::Text, c.text);
        box.setColor(QPalette::Base, i == 0 ? c.form : i == 1 ? c.field : c.selectedBox);
        boxPalettes_[i] = box;
    }
    for (int i = 0; i < kShownFieldCount; ++i) paintBox(i);
    selectionOutline_->update();
}

QColor RecordView::levelBackground(LimitLevel level) {
    // Both pairs keep a contrast of at least 4.5:1 in either scheme.
    const HouseColours& c = houseColours();
    return level == LimitLevel::Red ? c.redBox : level == LimitLevel::Yellow ? c.yellowBox : QColor();
}

QColor RecordView::levelText(LimitLevel level) {
    const HouseColours& c = houseColours();
    return level == LimitLevel::Red ? c.redBoxText : c.yellowBoxText;
}

QPalette RecordView::tint(int field, QPalette base) const {
    const LimitLevel level = levels_[static_cast<std::size_t>(field)];
    if (level == LimitLevel::None) return base;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        base.setColor(group, QPalette::Base, levelBackground(level));
        base.setColor(group, QPalette::Text, levelText(level));
    }
    return base;
}

void RecordView::setLevels(const std::array<LimitLevel, kShownFieldCount>& levels) {
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        if (levels_[idx] == levels[idx]) continue;
        levels_[idx] = levels[idx];
        paintBox(i);
    }
}

void RecordView::paintBox(int field) {
    valueBoxes_[static_cast<std::size_t>(field)]->setPalette(tint(field, boxPalette(field)));
}

void RecordView::setBoxColour(int field, BoxColour colour) {
    const auto idx = static_cast<std::size_t>(field);
    if (boxColour_[idx] == colour) return;
    boxColour_[idx] = colour;
    paintBox(field);
    if (colour == BoxColour::Selected) {
        QLineEdit* box = valueBoxes_[idx];
        selectionOutline_->setParent(box->parentWidget());
        selectionOutline_->setGeometry(box->geometry());
        selectionOutline_->raise();
        selectionOutline_->show();
    }
}

void RecordView::selectField(int field) {
    if (field < 0 || field >= kShownFieldCount) return;
    selectedField_ = field;
    // One selection over all three frames: no other button stays on.
    QAbstractButton* on = optionGroup_->checkedButton();
    if (on != nullptr && on != fieldOptions_[static_cast<std::size_t>(field)]) {
        optionGroup_->setExclusive(false);
        on->setChecked(false);
        optionGroup_->setExclusive(true);
    }
    for (int i = 0; i < kShownFieldCount; ++i)
        setBoxColour(i, i == field ? BoxColour::Selected : BoxColour::Plain);
    refresh();
    emit fieldSelected(field);
}

void RecordView::selectLoadedField() {
    // The program's own selections leave no button checked; the operator's
    // choice is kept across fills as the time axis is.
    constexpr int kFirstField = 3;
    const int field = fieldPicked() ? selectedField_ : kFirstField;
    selectField(field);
    optionButton(field)->setChecked(true);
}

void RecordView::refresh() {
    const int position = scrollBar_->value();
    if (position < 1 || position > RecordStore::kCapacity) return;
    // A position past the records (an empty store) shows a blank record.
    static const BeaconRecord kBlank;
    const BeaconRecord& record =
        position <= state_.store.recordCount() ? state_.store.record(position) : kBlank;
    for (int i = 0; i < kShownFieldCount; ++i)
        valueBoxes_[static_cast<std::size_t>(i)]->setText(
            QString::fromLatin1(valueText(i, record.values[static_cast<std::size_t>(i)], fmt_)));
    controls_.route->setText(QString::fromLatin1(record.route));
    controls_.time->setText(QString::fromLatin1(record.time));
    controls_.mask->setText(QString::fromLatin1(record.mask));
    emit recordShown(position <= state_.store.recordCount() ? &record : nullptr);
}

void RecordView::onScrollChange() {
    const int maximum = state_.store.recordCount();
    {
        // The scroll bar cannot hold a maximum below its minimum of 1; an
        // empty store keeps it at 1 and the check below stops there.
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(1, std::max(maximum, 1));
    }
    const int position = scrollBar_->value();
    if (position > maximum) return;
    controls_.counter->setText(QStringLiteral("#%1 / %2").arg(position).arg(maximum));
    refresh();
    emit positionShown();
}

void RecordView::goToRecord(int record) {
    if (record < 1 || record > state_.store.recordCount()) return;
    {
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(1, state_.store.recordCount());
    }
    if (scrollBar_->value() == record)
        onScrollChange();
    else
        scrollBar_->setValue(record);
}

void RecordView::moveQuietlyTo(int count) {
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(1, std::max(count, 1));
    scrollBar_->setValue(count);
}

void RecordView::showEmpty() {
    for (QLineEdit* box : valueBoxes_) box->clear();
    for (QLabel* l : {controls_.route, controls_.time, controls_.mask}) l->clear();
    controls_.idList->clear();
    controls_.idLines->clear();
    {
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(1, 1);
        scrollBar_->setValue(1);
    }
    controls_.counter->setText(QStringLiteral("#0 / 0"));
    emit shownEmpty();
}

void RecordView::showIdLists() {
    controls_.idList->clear();
    controls_.idLines->clear();
    for (int id : state_.idList) controls_.idList->addItem(QString::number(id));
    for (const std::string& line : state_.idLines) controls_.idLines->addItem(QString::fromLatin1(line));
}

}  // namespace orlisk::ui
