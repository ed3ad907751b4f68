/*
 * Keeps the sharing station's settings under the "share" group of the user's settings file and
 * owns the forwarder that posts frames. The constructor loads the settings and opens the forwarder
 * only when sidsNotReadyReason finds nothing lacking. setStation saves new settings, retries the
 * open and passes the station on. Once open, the forwarder stays for the controller's life; its
 * signals refresh the status, record the latest failure or pass on as problem(). notSendingReason
 * combines readiness with any open error, and submitLive and statusText both go by it.
 */
#include "ui/share_controller.h"

#include <QSettings>

#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

// A missing, non-numeric or out-of-range value gives no angle; 95 with a limit of 90 is dropped.
// The negated range test also turns NaN away, since every comparison with NaN is false.
std::optional<double> degrees(const QVariant& v, double limit) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || !ok || !(d >= -limit && d <= limit)) return std::nullopt;
    return d;
}

}  // namespace

ShareController::ShareController(UserSettings& settings, ShareOptions options, QObject* parent)
    : QObject(parent), settings_(settings), options_(std::move(options)) {
    load();
    // An open failure is kept in openError_, not raised, so the window still starts and
    // notSendingReason names it.
    if (sidsNotReadyReason(station_).empty()) openError_ = openForwarder();
}

ShareController::~ShareController() = default;

void ShareController::load() {
    QSettings* s = &settings_.file();
    s->beginGroup(QStringLiteral("share"));
    station_.enabled = s->value(QStringLiteral("enabled"), false).toBool();
    station_.callsign = s->value(QStringLiteral("callsign")).toString().toStdString();
    station_.noradId = s->value(QStringLiteral("norad_id")).toString().toStdString();
    station_.latitude = degrees(s->value(QStringLiteral("latitude")), 90.0);
    station_.longitude = degrees(s->value(QStringLiteral("longitude")), 180.0);
    // A url never stored falls back to kDefaultSidsUrl.
    station_.url =
        s->value(QStringLiteral("url"), QString::fromUtf8(kDefaultSidsUrl.data(), kDefaultSidsUrl.size()))
            .toString()
            .toStdString();
    s->endGroup();
}

void ShareController::save() const {
    QSettings* s = &settings_.file();
    s->beginGroup(QStringLiteral("share"));
    s->setValue(QStringLiteral("enabled"), station_.enabled);
    s->setValue(QStringLiteral("callsign"), QString::fromStdString(station_.callsign));
    s->setValue(QStringLiteral("norad_id"), QString::fromStdString(station_.noradId));
    // An unset coordinate is removed rather than written, so load() reads it back as unset.
    for (const auto& [key, value] : {std::pair{QStringLiteral("latitude"), station_.latitude},
                                     std::pair{QStringLiteral("longitude"), station_.longitude}}) {
        if (value)
            s->setValue(key, *value);
        else
            s->remove(key);
    }
    s->setValue(QStringLiteral("url"), QString::fromStdString(station_.url));
    s->endGroup();
    // sync() writes the file now rather than whenever QSettings next would.
    s->sync();
}

QString ShareController::openForwarder() {
    // Opens at most once: with a forwarder already open this returns no error and changes nothing.
    if (forwarder_) return {};
    ForwarderOptions o;
    o.dataDir = options_.dataDir;
    auto f = std::make_unique<SidsForwarder>(o);
    // On failure the new forwarder is dropped and forwarder_ stays null, so the next setStation
    // tries again.
    if (QString err = f->open(); !err.isEmpty()) return err;
    // A warning from opening is shown to the operator but does not keep the forwarder from being
    // used.
    if (!f->warning().isEmpty()) emit problem(f->warning());
    connect(f.get(), &SidsForwarder::countsChanged, this, [this] { emit statusChanged(statusText()); });
    connect(f.get(), &SidsForwarder::frameRefused, this, [this](const QString& why) { lastProblem_ = why; });
    connect(f.get(), &SidsForwarder::attemptFailed, this, [this](const QString& why) { lastProblem_ = why; });
    connect(f.get(), &SidsForwarder::frameSetAside, this, &ShareController::problem);
    connect(f.get(), &SidsForwarder::queueError, this, &ShareController::problem);
    // The forwarder starts with the current station; setStation passes every later change.
    f->setStation(station_);
    forwarder_ = std::move(f);
    return {};
}

QString ShareController::setStation(const SidsStation& station) {
    station_ = station;
    save();
    // An earlier open error is dropped and the open retried, so openError_ holds only the latest
    // attempt's failure.
    openError_.clear();
    if (sidsNotReadyReason(station_).empty()) openError_ = openForwarder();
    // An open forwarder takes the new station even when it is not ready; frames are then held back
    // by submitLive's check.
    if (forwarder_) forwarder_->setStation(station_);
    emit statusChanged(statusText());
    return notSendingReason();
}

QString ShareController::notSendingReason() const {
    if (const std::string why = sidsNotReadyReason(station_); !why.empty())
        return QString::fromStdString(why);
    if (!openError_.isEmpty()) return openError_ + QStringLiteral("; nothing is sent");
    return {};
}

void ShareController::submitLive(std::span<const std::uint8_t> ax25, std::int64_t receivedMs) {
    // Frames are dropped, not queued, while no forwarder is open or anything keeps sharing back.
    if (!forwarder_ || !notSendingReason().isEmpty()) return;
    forwarder_->submit(ax25, receivedMs);
}

QString ShareController::statusText() const {
    // Nothing shows while sharing is off, even with an open error kept.
    if (!station_.enabled) return {};
    if (const QString why = notSendingReason(); !why.isEmpty()) return QStringLiteral("SatNOGS: ") + why;
    if (!forwarder_) return {};
    QString text = QStringLiteral("SatNOGS: %1 sent, %2 failed")
                       .arg(forwarder_->sentCount())
                       .arg(forwarder_->failedFrameCount());
    if (forwarder_->pendingCount() > 0) text += QStringLiteral(", %1 queued").arg(forwarder_->pendingCount());
    if (forwarder_->setAsideCount() > 0)
        text += QStringLiteral(", %1 set aside in %2")
                    .arg(forwarder_->setAsideCount())
                    .arg(forwarder_->setAsidePath());
    // The queue cannot be written: the reason stays in view, whatever failed since.
    if (const QString broken = forwarder_->queueWriteError(); !broken.isEmpty())
        return text + QStringLiteral("; ") + broken;
    // The latest refusal or failed attempt shows only while some frame has failed, as in "SatNOGS:
    // 3 sent, 1 failed; <reason>".
    if (forwarder_->failedFrameCount() > 0 && !lastProblem_.isEmpty())
        text += QStringLiteral("; ") + lastProblem_;
    return text;
}

}  // namespace orlisk::ui
