// "Connect to TNC...": a KISS TCP server (host and port) or a serial line
// (device and baud rate), and the folder the capture of the pass goes into.
// The choices are remembered for next time.
#pragma once

#include <QString>

#include "live/kiss_link.h"
#include "ui/checked_dialog.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSettings;
class QSpinBox;

namespace orlisk::ui {

struct ConnectChoice {
    live::LinkTarget target;
    QString captureFolder;
};

// The user's documents folder (or data folder) with "Orlisk captures" below it.
QString defaultCaptureFolder();
ConnectChoice loadConnectChoice(QSettings& settings);
void saveConnectChoice(QSettings& settings, const ConnectChoice& choice);

class ConnectDialog : public CheckedDialog {
    Q_OBJECT

public:
    ConnectDialog(const ConnectChoice& initial, QWidget* parent = nullptr);
    ConnectChoice choice() const;
    QString problem() const override;

private:
    void updateEnabled();

    QRadioButton* tcp_ = nullptr;
    QRadioButton* serial_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* baud_ = nullptr;
    QLineEdit* folder_ = nullptr;
};

}  // namespace orlisk::ui
