// "Share with SatNOGS": the switch and the station's settings, with a line
// that says exactly what would keep frames from being sent.
#pragma once

#include "share/sids_form.h"
#include "ui/checked_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orlisk::ui {

class ShareDialog : public CheckedDialog {
    Q_OBJECT

public:
    explicit ShareDialog(const SidsStation& station, QWidget* parent = nullptr);

    // The settings as typed; a latitude or longitude that cannot be read is
    // left unset, and problem() names it.
    SidsStation station() const;
    // Everything that keeps these settings from being saved, one problem a
    // line; empty when none: every wrong value and, with sharing on, every
    // missing one.
    QString problem() const override;
    // The problem of one field, also its tool tip; empty when it is fine.
    QString fieldProblem(const QLineEdit* field) const;

    QCheckBox* enabledBox() const { return enabled_; }
    QLineEdit* callsignEdit() const { return callsign_; }
    QLineEdit* latitudeEdit() const { return latitude_; }
    QLineEdit* longitudeEdit() const { return longitude_; }
    QLineEdit* noradEdit() const { return norad_; }
    QLineEdit* urlEdit() const { return url_; }
    QLabel* problemLabel() const { return problemLine(); }
    QPushButton* okButton() const { return ok_; }

private:
    struct Problems;
    Problems problems() const;
    void update();

    QCheckBox* enabled_ = nullptr;
    QLineEdit* callsign_ = nullptr;
    QLineEdit* latitude_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QLineEdit* norad_ = nullptr;
    QLineEdit* url_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace orlisk::ui
