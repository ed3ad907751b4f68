#include "ui/checked_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/house_palette.h"

namespace orlisk::ui {

void CheckedDialog::accept() {
    const QString p = problem();
    setProblemText(p);
    if (p.isEmpty()) QDialog::accept();
}

void CheckedDialog::setProblemText(const QString& text) {
    if (problem_->text() == text) return;
    problem_->setText(text);
    if (!isVisible() || layout() == nullptr) return;
    // A top-level layout's least size leaves out what word-wrapped lines
    // need at the present width, so the new lines would squeeze the fields
    // and the explanation above them: the dialog grows by that itself.
    layout()->activate();
    const int need = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                   : layout()->totalSizeHint().height();
    if (need > height()) resize(width(), need);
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
