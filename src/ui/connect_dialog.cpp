/*
 * Keeps and edits the live link settings. loadConnectChoice and saveConnectChoice map a
 * ConnectChoice to the "live" group of QSettings. ConnectDialog starts from a ConnectChoice, and
 * choice builds a new one from the widgets. The radio buttons pick TCP or serial, and
 * updateEnabled greys the other kind's fields. choice still reads those greyed fields, but problem
 * checks only the chosen kind's entries and the capture folder, so CheckedDialog closes on Connect
 * only when they are filled in.
 */
#include "ui/connect_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ui/user_settings.h"

namespace orlisk::ui {

// Falls back from Documents to the app's local data folder and then to home, whichever first gives
// a path.
QString defaultCaptureFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return base + QStringLiteral("/Orlisk captures");
}

ConnectChoice loadConnectChoice(QSettings& s) {
    ConnectChoice c;
    s.beginGroup(QStringLiteral("live"));
    // Any stored kind other than "serial", none included, gives TCP.
    c.target.kind = s.value(QStringLiteral("kind")).toString() == QLatin1String("serial")
                        ? live::LinkTarget::Kind::Serial
                        : live::LinkTarget::Kind::Tcp;
    // Missing keys keep the values of a default-constructed ConnectChoice, apart from device and
    // capture folder, which have their own defaults.
    c.target.host = s.value(QStringLiteral("host"), c.target.host).toString();
    const int port = s.value(QStringLiteral("port"), c.target.port).toInt();
    // A stored port outside 1..65535, such as 0 or 70000, keeps the default.
    if (port >= 1 && port <= 65535) c.target.port = static_cast<quint16>(port);
    c.target.device = s.value(QStringLiteral("device"), QStringLiteral("/tmp/kisstnc")).toString();
    const int baud = s.value(QStringLiteral("baud"), c.target.baud).toInt();
    // A stored baud of zero or less, or one that is not a number, keeps the default.
    if (baud > 0) c.target.baud = baud;
    c.captureFolder = s.value(QStringLiteral("captureFolder"), defaultCaptureFolder()).toString();
    s.endGroup();
    return c;
}

void saveConnectChoice(QSettings& s, const ConnectChoice& c) {
    s.beginGroup(QStringLiteral("live"));
    s.setValue(QStringLiteral("kind"), c.target.kind == live::LinkTarget::Kind::Serial
                                           ? QStringLiteral("serial")
                                           : QStringLiteral("tcp"));
    s.setValue(QStringLiteral("host"), c.target.host);
    s.setValue(QStringLiteral("port"), c.target.port);
    s.setValue(QStringLiteral("device"), c.target.device);
    s.setValue(QStringLiteral("baud"), c.target.baud);
    s.setValue(QStringLiteral("captureFolder"), c.captureFolder);
    s.endGroup();
    // Writes the settings out at once rather than waiting for QSettings to do it later.
    s.sync();
}

ConnectDialog::ConnectDialog(const ConnectChoice& initial, QWidget* parent) : CheckedDialog(parent) {
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("Connect to TNC"));

    tcp_ = new QRadioButton(QStringLiteral("KISS over TCP"), this);
    tcp_->setObjectName(QStringLiteral("tcp"));
    serial_ = new QRadioButton(QStringLiteral("KISS over a serial line"), this);
    serial_->setObjectName(QStringLiteral("serial"));
    host_ = new QLineEdit(initial.target.host, this);
    host_->setObjectName(QStringLiteral("host"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("port"));
    port_->setRange(1, 65535);
    port_->setValue(initial.target.port);

    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("device"));
    device_->setEditable(true);
    QStringList devices;
    // Offers the system's serial ports, with /tmp/kisstnc first when it exists and no entry listed
    // twice.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) devices << info.systemLocation();
    if (QFileInfo::exists(QStringLiteral("/tmp/kisstnc"))) devices.prepend(QStringLiteral("/tmp/kisstnc"));
    devices.removeDuplicates();
    device_->addItems(devices);
    // On an editable combo this shows the saved device even when the device is not in the list.
    device_->setCurrentText(initial.target.device);

    baud_ = new QComboBox(this);
    baud_->setObjectName(QStringLiteral("baud"));
    baud_->setEditable(true);
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) baud_->addItem(QString::number(b));
    // Typed rates are limited to 1..4000000; the list gives the common ones.
    baud_->setValidator(new QIntValidator(1, 4000000, baud_));
    baud_->setCurrentText(QString::number(initial.target.baud));

    folder_ = new QLineEdit(initial.captureFolder, this);
    folder_->setObjectName(QStringLiteral("captureFolder"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Capture folder"), folder_->text());
        if (!d.isEmpty()) folder_->setText(d);
    });
    // The whole path where the screen has room for it, else its start (the
    // folder it is in, which tells most); the whole path is the tool tip.
    auto showFolder = [this] {
        folder_->setToolTip(folder_->text());
        // While the field is not being edited, the cursor goes back to the start so the beginning
        // of the path shows.
        if (!folder_->hasFocus()) folder_->setCursorPosition(0);
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Half the primary screen's available width, or 600 with no screen.
    const int most = screen != nullptr ? screen->availableGeometry().width() / 2 : 600;
    // Room for the initial path plus 16 pixels, at least 30 average characters and at most that
    // half width: a 1000-pixel path on a 1920-pixel-wide screen is held to 960.
    folder_->setMinimumWidth(std::clamp(fontMetrics().horizontalAdvance(initial.captureFolder) + 16,
                                        fontMetrics().averageCharWidth() * 30, most));
    connect(folder_, &QLineEdit::textChanged, this, showFolder);
    connect(folder_, &QLineEdit::editingFinished, this, showFolder);
    showFolder();
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(tcp_);
    form->addRow(QStringLiteral("Host:"), host_);
    form->addRow(QStringLiteral("Port:"), port_);
    form->addRow(serial_);
    form->addRow(QStringLiteral("Device:"), device_);
    form->addRow(QStringLiteral("Baud rate:"), baud_);
    form->addRow(QStringLiteral("Capture folder:"), folderRow);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    addProblemAndButtons(top, QStringLiteral("problem"))->setText(QStringLiteral("Connect"));

    (initial.target.kind == live::LinkTarget::Kind::Serial ? serial_ : tcp_)->setChecked(true);
    // Only tcp_ is watched: the two buttons share a parent and so are auto-exclusive, and checking
    // serial_ unchecks tcp_, which fires this signal too.
    connect(tcp_, &QRadioButton::toggled, this, &ConnectDialog::updateEnabled);
    updateEnabled();
}

void ConnectDialog::updateEnabled() {
    const bool tcp = tcp_->isChecked();
    host_->setEnabled(tcp);
    port_->setEnabled(tcp);
    device_->setEnabled(!tcp);
    baud_->setEnabled(!tcp);
}

ConnectChoice ConnectDialog::choice() const {
    ConnectChoice c;
    c.target.kind = tcp_->isChecked() ? live::LinkTarget::Kind::Tcp : live::LinkTarget::Kind::Serial;
    c.target.host = host_->text().trimmed();
    c.target.port = static_cast<quint16>(port_->value());
    c.target.device = device_->currentText().trimmed();
    // Text that is not a number reads as 0, which problem then reports.
    c.target.baud = baud_->currentText().toInt();
    c.captureFolder = folder_->text().trimmed();
    return c;
}

// Reports only the first problem, in this order: host, then device, then baud, then folder.
QString ConnectDialog::problem() const {
    const ConnectChoice c = choice();
    if (c.target.kind == live::LinkTarget::Kind::Tcp && c.target.host.isEmpty())
        return QStringLiteral("Enter the TNC's host name or address.");
    if (c.target.kind == live::LinkTarget::Kind::Serial) {
        if (c.target.device.isEmpty())
            return QStringLiteral("Enter the serial device, such as /dev/ttyUSB0.");
        if (c.target.baud <= 0) return QStringLiteral("Enter a baud rate, such as 9600.");
    }
    if (c.captureFolder.isEmpty()) return QStringLiteral("Enter the folder for the capture.");
    return {};
}

}  // namespace orlisk::ui
