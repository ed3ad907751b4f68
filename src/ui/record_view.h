// The record on show: the value boxes of the three field frames with their
// option buttons and units, route, time and mask, the ID lists, the record
// counter and scroll bar, and the colours of the boxes. It takes the limits'
// levels as they are given and knows nothing of files, the live link or the
// archive: whatever fills the store tells it through the store controller.
#pragma once

#include <array>

#include <QObject>
#include <QPalette>

#include "model/field_limits.h"
#include "model/state.h"
#include "model/value_text.h"
#include "ui/twips.h"

class QButtonGroup;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QScrollBar;
class QStyle;
class QWidget;

namespace orlisk::ui {

// The controls the window lays out and the view fills.
struct RecordControls {
    QLabel* route = nullptr;
    QLabel* time = nullptr;
    QLabel* mask = nullptr;
    QListWidget* idList = nullptr;
    QListWidget* idLines = nullptr;
    QLineEdit* counter = nullptr;
};

class RecordView : public QObject {
    Q_OBJECT

public:
    RecordView(const AppState& state, const NumberFormat& fmt, QWidget* window);

    // The option buttons, value boxes and units of `fields`, in rows of
    // three from `firstRowTop` (twips) down the frame.
    void addFieldGrid(QGroupBox* frame, FieldRange fields, int firstRowTop, const Twips& tw,
                      const QFont& font, QStyle* optionStyle);
    void setControls(const RecordControls& controls);
    // The record scroll bar, made here: its keys move by records.
    QScrollBar* makeScrollBar(QWidget* parent);

    QLineEdit* valueBox(int field) const { return valueBoxes_[static_cast<std::size_t>(field)]; }
    QRadioButton* optionButton(int field) const { return fieldOptions_[static_cast<std::size_t>(field)]; }
    QLabel* unitLabel(int field) const { return unitLabels_[static_cast<std::size_t>(field)]; }
    QScrollBar* scrollBar() const { return scrollBar_; }
    QLineEdit* counter() const { return controls_.counter; }
    QLabel* routeLabel() const { return controls_.route; }
    // The palette a value box has without limits, as the selection leaves it.
    QPalette boxPalette(int field) const {
        return boxPalettes_[static_cast<std::size_t>(boxColour_[static_cast<std::size_t>(field)])];
    }

    int selectedField() const { return selectedField_; }
    // Whether the operator has picked a field (the program's own choices check none).
    bool fieldPicked() const;
    // The position of the scroll bar: the record shown, 1..recordCount.
    int position() const;

    void selectField(int field);
    // After a fill or the first live record: field 3 until the operator has
    // picked a field, then the operator's field, checked.
    void selectLoadedField();
    // The values of the record at the scroll bar's position.
    void refresh();
    // The counter and values after the scroll bar moved or the store grew.
    void onScrollChange();
    // Shows record `record` (1..recordCount) as a move of the scroll bar would.
    void goToRecord(int record);
    // Keeps to the newest of `count` records without a signal of the scroll bar.
    void moveQuietlyTo(int count);
    // Blank boxes and labels, no ID lines, the counter "#0 / 0".
    void showEmpty();
    void showIdLists();

    // The limits' level of each field in the record shown; boxes of a level
    // other than None take its colours.
    void setLevels(const std::array<LimitLevel, kShownFieldCount>& levels);
    static QColor levelBackground(LimitLevel level);
    static QColor levelText(LimitLevel level);

    // The colours the view sets itself, again after a change of theme.
    void paintColours();

signals:
    // A field was selected: the chart follows it.
    void fieldSelected(int field);
    // The record shown (nullptr: none) after the view was brought up to date.
    void recordShown(const BeaconRecord* record);
    // The scroll bar's position changed the record shown.
    void positionShown();
    // The view was emptied.
    void shownEmpty();

private:
    enum class BoxColour { Start, Plain, Selected };
    void setBoxColour(int field, BoxColour colour);
    void paintBox(int field);
    QPalette tint(int field, QPalette base) const;

    const AppState& state_;
    const NumberFormat& fmt_;
    QWidget* window_;
    RecordControls controls_;
    QScrollBar* scrollBar_ = nullptr;
    int selectedField_ = 0;
    QButtonGroup* optionGroup_ = nullptr;
    std::array<QRadioButton*, kShownFieldCount> fieldOptions_{};
    std::array<QLineEdit*, kShownFieldCount> valueBoxes_{};
    std::array<QLabel*, kShownFieldCount> unitLabels_{};
    std::array<BoxColour, kShownFieldCount> boxColour_{};
    std::array<LimitLevel, kShownFieldCount> levels_{};
    std::array<QPalette, 3> boxPalettes_;
    QWidget* selectionOutline_ = nullptr;
};

}  // namespace orlisk::ui
