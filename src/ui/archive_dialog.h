// The range dialog of File > Open archive...: the newest beacons (as many as
// the store takes) or the beacons received between two UTC times.
#pragma once

#include <cstdint>
#include <optional>

#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QRadioButton;

namespace orlisk::ui {

struct ArchiveRangeChoice {
    bool newest = true;  // the newest beacons; else [fromMs, toMs]
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

class ArchiveRangeDialog : public QDialog {
    Q_OBJECT

public:
    // beacons: how many the archive holds; span: its oldest and newest reception (ms since 1970 UTC).
    ArchiveRangeDialog(const QString& archiveName, std::int64_t beacons,
                       std::optional<std::pair<std::int64_t, std::int64_t>> span, QWidget* parent = nullptr);

    ArchiveRangeChoice choice() const;

    QRadioButton* newestButton() const { return newest_; }
    QRadioButton* rangeButton() const { return range_; }
    QDateTimeEdit* fromEdit() const { return from_; }
    QDateTimeEdit* toEdit() const { return to_; }

private:
    QRadioButton* newest_ = nullptr;
    QRadioButton* range_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
};

}  // namespace orlisk::ui
