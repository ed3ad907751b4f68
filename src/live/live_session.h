// One live pass: the link to the TNC, the frame pipeline and the capture, and
// the status text both programs show. The window and orlisk-cli differ only in
// the beacon intake given to the constructor: its store and its observer.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "live/capture_writer.h"
#include "live/kiss_link.h"
#include "live/live_pipeline.h"

namespace orlisk::live {

class LiveSession : public QObject {
    Q_OBJECT

public:
    // intake is not owned and must outlive the session.
    explicit LiveSession(BeaconIntake& intake, QObject* parent = nullptr);
    ~LiveSession() override;

    // The capture, opened before start(): appended to a named file, or a new
    // file in a folder named for the time given. Empty on success, else why not.
    QString openCaptureFile(const QString& path);
    QString openCaptureIn(const QString& folder, qint64 epochMs);

    void start(const LinkTarget& target);
    // Ends the pass: the link closes, the capture is synced and closed.
    void stop();
    bool isRunning() const { return running_; }

    KissLink& link() { return link_; }
    LivePipeline& pipeline() { return pipeline_; }
    const CaptureWriter& capture() const { return capture_; }
    QString capturePath() const;

    // "connected to 127.0.0.1:8001: 12 beacons, 140 frames", and so on.
    QString statusText() const;
    // A TNC silent for this long is named in the status; the tests shorten it.
    void setStallNotice(int ms) { stallMs_ = ms; }

signals:
    // Every change of the status text (after every batch of bytes, too).
    void statusChanged(const QString& text);
    // Connected, disconnected, the capture failed: the events worth a log line.
    void event(const QString& text);
    // Bytes were handled; beacons, if any, went to the intake before this.
    void bytesHandled();

private:
    void onBytes(const QByteArray& bytes);
    void update();
    QString counts() const;

    LivePipeline pipeline_;
    CaptureWriter capture_;
    KissLink link_;
    QTimer stallTimer_;
    QElapsedTimer lastBytes_;
    QString state_;
    QString captureError_;
    int stallMs_ = 60000;
    bool running_ = false;
    bool stalled_ = false;
};

}  // namespace orlisk::live
