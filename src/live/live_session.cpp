/*
 * Ties one live pass together: the KissLink's signals drive the status text, the bytes go through
 * the LivePipeline into the capture and the intake, and a one-second timer watches for a silent
 * TNC. Each disconnect resets the pipeline, so a partial frame is counted as dropped and the
 * stream's own time is forgotten. state_, stalled_ and captureError_ make up the status text that
 * update() emits.
 */
#include "live/live_session.h"

#include <QDateTime>
#include <QFile>

#include "model/count_text.h"

namespace orlisk::live {

LiveSession::LiveSession(BeaconIntake& intake, QObject* parent) : QObject(parent), pipeline_(intake) {
    pipeline_.setCapture(&capture_);
    connect(&link_, &KissLink::connecting, this, [this] {
        state_ = QStringLiteral("connecting to %1").arg(link_.target().display());
        update();
    });
    connect(&link_, &KissLink::connected, this, [this] {
        lastBytes_.start();
        stalled_ = false;
        // The stall timer ticks only while connected. It sets stalled_ once per silence, and the
        // next bytes clear it.
        stallTimer_.start();
        state_ = QStringLiteral("connected to %1").arg(link_.target().display());
        emit event(state_);
        update();
    });
    connect(&link_, &KissLink::disconnected, this, [this](const QString& reason, int retryMs) {
        stallTimer_.stop();
        pipeline_.reset();
        state_ = QStringLiteral("disconnected from %1 (%2), retrying in %3 s")
                     .arg(link_.target().display(), reason)
                     .arg(retryMs / 1000.0);
        emit event(state_);
        update();
    });
    connect(&link_, &KissLink::bytesReceived, this, &LiveSession::onBytes);
    stallTimer_.setInterval(1000);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        if (!stalled_ && lastBytes_.elapsed() >= stallMs_) {
            stalled_ = true;
            update();
        }
    });
}

// stop() does nothing if the session was never started.
LiveSession::~LiveSession() {
    stop();
}

QString LiveSession::openCaptureFile(const QString& path) {
    // An empty string means the capture opened; otherwise it holds the writer's error.
    if (capture_.open(QFile::encodeName(path).toStdString())) return {};
    return QString::fromLocal8Bit(capture_.error());
}

QString LiveSession::openCaptureIn(const QString& folder, qint64 epochMs) {
    if (capture_.openNew(QFile::encodeName(folder).toStdString(), epochMs)) return {};
    return QString::fromLocal8Bit(capture_.error());
}

QString LiveSession::capturePath() const {
    return QFile::decodeName(QByteArray::fromStdString(capture_.path()));
}

void LiveSession::start(const LinkTarget& target) {
    running_ = true;
    link_.start(target);
}

void LiveSession::stop() {
    if (!running_) return;
    running_ = false;
    stallTimer_.stop();
    link_.stop();
    pipeline_.reset();
    capture_.close();
    state_ = QStringLiteral("disconnected from %1").arg(link_.target().display());
    update();
}

void LiveSession::onBytes(const QByteArray& bytes) {
    lastBytes_.start();
    stalled_ = false;
    // The pipeline may close the capture when a write fails, so the state is compared before and
    // after the push.
    const bool captureWasOpen = capture_.isOpen();
    pipeline_.push(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())),
                   QDateTime::currentMSecsSinceEpoch());
    if (captureWasOpen && !capture_.isOpen()) {
        // A full disk or a lost drive: decoding goes on, capturing does not.
        captureError_ = QStringLiteral("capture stopped: %1").arg(QString::fromLocal8Bit(capture_.error()));
        emit event(captureError_);
    }
    update();
    emit bytesHandled();
}

QString LiveSession::counts() const {
    const LiveCounters& c = pipeline_.counters();
    QString s = QString::fromStdString(countText(c.beacons, "beacon", "beacons") + ", " +
                                       countText(c.frames, "frame", "frames"));
    // Oversized frames are named only once there is at least one.
    if (c.oversized > 0)
        s += QStringLiteral(", %1 dropped")
                 .arg(QString::fromStdString(countText(c.oversized, "oversized frame", "oversized frames")));
    return s;
}

QString LiveSession::statusText() const {
    QString s = state_ + QStringLiteral(": ") + counts();
    // The silent time is shown in whole seconds, truncated.
    if (stalled_) s += QStringLiteral(", no data for %1 s").arg(lastBytes_.elapsed() / 1000);
    if (!captureError_.isEmpty()) s += QStringLiteral("; ") + captureError_;
    return s;
}

void LiveSession::update() {
    emit statusChanged(statusText());
}

}  // namespace orlisk::live
