// "Connect to TNC...": a KISS TCP server (host and port) or a serial line
// (device and baud rate), and the folder the capture of the pass goes into.
// The choices are remembered for next time.
#pragma once

#include <QDialog>
#include <QString>

#include "live/kiss_link.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSettings;
class QSpinBox;

namespace orlisk::ui {

struct ConnectChoice {
    live::LinkTarget target;
    QString captureFolder;
};

// The settings the window and the dialog share.
QSettings* openLiveSettings(QObject* parent);
// The user's documents folder (or data folder) with "Orlisk captures" below it.
QString defaultCaptureFolder();
ConnectChoice loadConnectChoice(QSettings& settings);
void saveConnectChoice(QSettings& settings, const ConnectChoice& choice);

class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    ConnectDialog(const ConnectChoice& initial, QWidget* parent = nullptr);
    ConnectChoice choice() const;
    // Why the entries cannot be used; empty when they can.
    QString problem() const;

    void accept() override;

private:
    void updateEnabled();

    QRadioButton* tcp_ = nullptr;
    QRadioButton* serial_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* baud_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace orlisk::ui
