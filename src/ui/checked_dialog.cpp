#include "ui/checked_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/house_palette.h"

namespace orlisk::ui {

void CheckedDialog::accept() {
    const QString p = problem();
    problem_->setText(p);
    if (p.isEmpty()) QDialog::accept();
}

QPushButton* CheckedDialog::addProblemAndButtons(QVBoxLayout* layout, const QString& problemName) {
    problem_ = new QLabel(this);
    problem_->setObjectName(problemName);
    problem_->setWordWrap(true);
    followTheme(problem_, [this] { setTextColour(problem_, houseColours().errorText); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CheckedDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    return buttons->button(QDialogButtonBox::Ok);
}

}  // namespace orlisk::ui
