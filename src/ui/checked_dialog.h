// A dialog that closes on OK only when what was entered can be used, and says
// in a red line under its fields what keeps it from that.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orlisk::ui {

class CheckedDialog : public QDialog {
    Q_OBJECT

public:
    // Why the entries cannot be used, one problem a line; empty when they can.
    virtual QString problem() const = 0;
    // Shows the problem, and closes only when there is none.
    void accept() override;

protected:
    using QDialog::QDialog;
    // Puts the problem line (named problemName) and OK and Cancel below what
    // the layout holds; returns the OK button.
    QPushButton* addProblemAndButtons(QVBoxLayout* layout, const QString& problemName);
    QLabel* problemLine() const { return problem_; }
    // Sets the problem line; a shown dialog grows to keep every line of it
    // and all else whole.
    void setProblemText(const QString& text);

private:
    QLabel* problem_ = nullptr;
};

}  // namespace orlisk::ui
