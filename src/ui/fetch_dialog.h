// File > Fetch from SatNOGS DB...: fills an archive with every station's
// frames of the satellite from SatNOGS DB, then loads the archive's newest
// range into the window as Open archive does. The fetch runs on a thread of
// its own with its own archive connection, so that neither the network nor
// an archive another program holds ever stops the window; it holds the
// store from Fetch to its end, as any other way of filling the store does.
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QThread>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orlisk::ui {

class StoreController;
class UserSettings;

class FetchDialog : public QDialog {
    Q_OBJECT

public:
    // loadNewest loads the archive's newest range into the window; it is
    // called, with the store held, once a fetch that stored anything ends.
    FetchDialog(StoreController& store, UserSettings& settings,
                std::function<bool(const QString& archive)> loadNewest, QWidget* parent = nullptr);
    ~FetchDialog() override;

    bool fetching() const { return thread_ != nullptr; }

    QLineEdit* archiveEdit() const { return archive_; }
    QLineEdit* noradEdit() const { return norad_; }
    QLineEdit* tokenEdit() const { return token_; }
    QLineEdit* serverEdit() const { return server_; }
    // Seconds from the end of one answer to the next request.
    QSpinBox* paceBox() const { return pace_; }
    // What a first fetch costs at that pace.
    QLabel* costLabel() const { return cost_; }
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* progressLabel() const { return progress_; }
    QLabel* resultLabel() const { return result_; }

    // Starts a fetch with what the fields say; false, with the reason in the
    // result line, when they cannot work or another source holds the store.
    bool startFetch();

signals:
    void fetchEnded();

protected:
    void reject() override;

private:
    void chooseArchive();
    void showCost();
    void setFetching(bool on);
    void onProgress(int pages, qulonglong added, qulonglong repeated, qulonglong other, qulonglong invalid);
    void onEnded(int outcome, const QString& message, int pages, bool opened);

    StoreController& store_;
    UserSettings& settings_;
    std::function<bool(const QString&)> loadNewest_;
    QLineEdit* archive_ = nullptr;
    QLineEdit* norad_ = nullptr;
    QLineEdit* token_ = nullptr;
    QLineEdit* server_ = nullptr;
    QSpinBox* pace_ = nullptr;
    QLabel* cost_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* fetch_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* result_ = nullptr;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;  // lives on thread_
    QString fetchingArchive_;
    QString note_;  // said with every progress and at the end
};

}  // namespace orlisk::ui
