#include "ui/share_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlisk::ui {

namespace {

QString degreesText(const std::optional<double>& d) {
    return d ? QString::number(*d, 'f', 4) : QString();
}

}  // namespace

ShareDialog::ShareDialog(const SidsStation& station, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Share with SatNOGS"));
    setObjectName(QStringLiteral("ShareDialog"));

    enabled_ = new QCheckBox(QStringLiteral("Share with SatNOGS"), this);
    enabled_->setChecked(station.enabled);
    auto* about = new QLabel(
        QStringLiteral("During a live pass every Orlisk beacon frame is posted to the server with the "
                       "NORAD ID, your call sign, the reception time, the frame as hex, your longitude and "
                       "latitude and this program's version. Nothing else is sent, and nothing at all "
                       "while this is off.\n\n"
                       "Delivery is at least once: each frame is sent until a server answers it; a frame "
                       "whose answer was lost may reach the server twice; SatNOGS DB keeps repeated frames "
                       "as separate receptions."),
        this);
    about->setWordWrap(true);

    callsign_ = new QLineEdit(QString::fromStdString(station.callsign), this);
    callsign_->setPlaceholderText(QStringLiteral("e.g. PA3ABC"));
    latitude_ = new QLineEdit(degreesText(station.latitude), this);
    latitude_->setPlaceholderText(QStringLiteral("degrees, e.g. 52.1 or 52.1N"));
    longitude_ = new QLineEdit(degreesText(station.longitude), this);
    longitude_->setPlaceholderText(QStringLiteral("degrees, e.g. -3.5 or 3.5W"));
    norad_ = new QLineEdit(QString::fromStdString(station.noradId), this);
    norad_->setPlaceholderText(QStringLiteral("the satellite's catalogue number"));
    url_ = new QLineEdit(QString::fromStdString(station.url), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Call sign:"), callsign_);
    form->addRow(QStringLiteral("Latitude:"), latitude_);
    form->addRow(QStringLiteral("Longitude:"), longitude_);
    form->addRow(QStringLiteral("NORAD ID:"), norad_);
    form->addRow(QStringLiteral("Server URL:"), url_);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("ShareProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    connect(enabled_, &QCheckBox::toggled, this, &ShareDialog::update);
    for (QLineEdit* e : {callsign_, latitude_, longitude_, norad_, url_})
        connect(e, &QLineEdit::textChanged, this, &ShareDialog::update);
    update();
}

SidsStation ShareDialog::station() const {
    SidsStation s;
    s.enabled = enabled_->isChecked();
    s.callsign = callsign_->text().trimmed().toStdString();
    s.latitude = parseDegrees(latitude_->text().toStdString(), false);
    s.longitude = parseDegrees(longitude_->text().toStdString(), true);
    s.noradId = norad_->text().trimmed().toStdString();
    s.url = url_->text().trimmed().toStdString();
    return s;
}

QString ShareDialog::problem() const {
    return problemText();
}

bool ShareDialog::unreadableValue() const {
    const SidsStation s = station();
    return (!latitude_->text().trimmed().isEmpty() && !s.latitude) ||
           (!longitude_->text().trimmed().isEmpty() && !s.longitude);
}

void ShareDialog::accept() {
    if (unreadableValue()) {
        problem_->setText(problemText());
        return;
    }
    QDialog::accept();
}

QString ShareDialog::problemText() const {
    const SidsStation s = station();
    if (!latitude_->text().trimmed().isEmpty() && !s.latitude)
        return QStringLiteral("The latitude '%1' cannot be read: degrees from -90 to 90, or with N/S.")
            .arg(latitude_->text().trimmed());
    if (!longitude_->text().trimmed().isEmpty() && !s.longitude)
        return QStringLiteral("The longitude '%1' cannot be read: degrees from -180 to 180, or with E/W.")
            .arg(longitude_->text().trimmed());
    if (!enabled_->isChecked()) return {};
    QString why = QString::fromStdString(sidsNotReadyReason(s));
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    return why.isEmpty() ? why : why + QLatin1Char('.');
}

void ShareDialog::update() {
    problem_->setText(problem());
    for (QLineEdit* e : {callsign_, latitude_, longitude_, norad_, url_})
        e->setEnabled(enabled_->isChecked());
}

}  // namespace orlisk::ui
