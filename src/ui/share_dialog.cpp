/*
 * Builds the "Share with SatNOGS" dialog from a SidsStation and reads the typed values back as
 * one. The switch and every edit re-run update(), which gets each field's problem from problems().
 * Those problems come from the core checks of sidsFieldProblems, plus a note where a coordinate
 * cannot be read; with sharing off, an empty field is no problem. update() colours each faulty
 * field, sets its tool tip, fills the problem line and enables OK only when no field has a
 * problem, and problem() and fieldProblem() read the same list.
 */
#include "ui/share_dialog.h"

#include <array>
#include <utility>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/house_palette.h"

namespace orlisk::ui {

namespace {

QString degreesText(const std::optional<double>& d) {
    // Four decimals: 52.1 shows as "52.1000". An unset angle gives an empty field.
    return d ? QString::number(*d, 'f', 4) : QString();
}

// Makes a checker's reason a sentence by capitalising its first letter and adding a full stop, so
// "call sign is missing" becomes "Call sign is missing.". Empty stays empty, so a field without a
// problem keeps none.
QString sentence(const std::string& text) {
    QString s = QString::fromStdString(text);
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s.isEmpty() ? s : s + QLatin1Char('.');
}

}  // namespace

ShareDialog::ShareDialog(const SidsStation& station, QWidget* parent) : CheckedDialog(parent) {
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addWidget(about);
    layout->addLayout(form);
    // The returned button is the one update() turns on and off.
    ok_ = addProblemAndButtons(layout, QStringLiteral("ShareProblem"));

    connect(enabled_, &QCheckBox::toggled, this, &ShareDialog::update);
    for (QLineEdit* e : {callsign_, latitude_, longitude_, norad_, url_})
        connect(e, &QLineEdit::textChanged, this, &ShareDialog::update);
    followTheme(this, [this] { update(); });
}

SidsStation ShareDialog::station() const {
    SidsStation s;
    s.enabled = enabled_->isChecked();
    // Trimmed, so surrounding spaces are never stored.
    s.callsign = callsign_->text().trimmed().toStdString();
    // Only the longitude passes true. Text that cannot be read leaves the angle unset, and
    // problems() names it.
    s.latitude = parseDegrees(latitude_->text().toStdString(), false);
    s.longitude = parseDegrees(longitude_->text().toStdString(), true);
    s.noradId = norad_->text().trimmed().toStdString();
    s.url = url_->text().trimmed().toStdString();
    return s;
}

// Each field's problem, in the order of the form; empty where it is fine.
struct ShareDialog::Problems {
    // One pair per edit, in form order. problem(), fieldProblem() and update() all walk these five
    // pairs.
    std::array<std::pair<QLineEdit*, QString>, 5> fields;
};

ShareDialog::Problems ShareDialog::problems() const {
    const SidsStation s = station();
    const SidsFieldProblems core = sidsFieldProblems(s);
    const bool on = enabled_->isChecked();
    // With sharing off a value may be missing, but one that is given must
    // be right: nothing wrong is kept for the day sharing is switched on.
    auto given = [on](const QLineEdit* e, const std::string& why) {
        // With sharing off a blank field gives no problem, while a filled one still gets the
        // checker's reason, if it has one.
        return on || !e->text().trimmed().isEmpty() ? sentence(why) : QString();
    };
    auto degrees = [&](QLineEdit* e, const std::optional<double>& parsed, const std::string& why,
                       const char* name, const char* range) {
        const QString typed = e->text().trimmed();
        // Unreadable text is reported with what was typed and the accepted forms. The core check
        // only sees an unset value and could not say what was typed.
        if (!typed.isEmpty() && !parsed)
            return QStringLiteral("The %1 '%2' cannot be read: %3.")
                .arg(QLatin1String(name), typed, QLatin1String(range));
        return given(e, why);
    };
    Problems p;
    p.fields = {{
        {callsign_, given(callsign_, core.callsign)},
        {latitude_,
         degrees(latitude_, s.latitude, core.latitude, "latitude", "degrees from -90 to 90, or with N/S")},
        {longitude_, degrees(longitude_, s.longitude, core.longitude, "longitude",
                             "degrees from -180 to 180, or with E/W")},
        {norad_, given(norad_, core.noradId)},
        {url_, given(url_, core.url)},
    }};
    return p;
}

QString ShareDialog::problem() const {
    QStringList lines;
    // One line per field with a problem, in form order.
    for (const auto& [field, why] : problems().fields)
        if (!why.isEmpty()) lines << why;
    return lines.join(QLatin1Char('\n'));
}

QString ShareDialog::fieldProblem(const QLineEdit* field) const {
    // A field that is not one of the five gives an empty text.
    for (const auto& [f, why] : problems().fields)
        if (f == field) return why;
    return {};
}

void ShareDialog::update() {
    const Problems p = problems();
    QStringList lines;
    for (const auto& [field, why] : p.fields) {
        // Each field starts again from the dialog's palette, so a field that has been corrected
        // loses its red ground.
        QPalette pal = palette();
        if (!why.isEmpty()) {
            // A field whose value keeps the settings from being saved: a red ground.
            pal.setColor(QPalette::Base, houseColours().badField);
            lines << why;
        }
        field->setPalette(pal);
        field->setToolTip(why);
    }
    setProblemText(lines.join(QLatin1Char('\n')));
    // OK stays off while any field has a problem.
    ok_->setEnabled(lines.isEmpty());
}

}  // namespace orlisk::ui
