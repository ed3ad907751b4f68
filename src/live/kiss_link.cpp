/*
 * Parses and shows link targets, and keeps a read-only KISS connection over TCP or a serial port
 * alive. start() calls attempt(), which opens the device and wires its signals. onConnected()
 * marks the link up and drains what is buffered, and every later read emits bytesReceived. Any
 * error, close or connect timeout ends in fail(), which drops the device and arms the single-shot
 * retry timer with a doubling delay. running_ gates attempt() and fail(), so after stop() no
 * pending retry or late signal reopens the link.
 */
#include "live/kiss_link.h"

#include <algorithm>

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>

namespace orlisk::live {

// A host with a colon is taken as IPv6 and bracketed, so "::1" on 8001 shows as "[::1]:8001".
QString LinkTarget::display() const {
    if (kind == Kind::Serial) return QStringLiteral("%1 at %2 bd").arg(device).arg(baud);
    const bool v6 = host.contains(QLatin1Char(':'));
    return (v6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(host).arg(port);
}

// target is written only on success, so a rejected text leaves it unchanged.
QString parseTcpTarget(const QString& text, LinkTarget& target) {
    QString host;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= text.size() || text[close + 1] != QLatin1Char(':'))
            return QStringLiteral("'%1' is not HOST:PORT").arg(text);
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        // Exactly one colon is required, so an unbracketed IPv6 address is rejected rather than
        // split.
        if (colon < 0 || text.indexOf(QLatin1Char(':')) != colon)
            return QStringLiteral("'%1' is not HOST:PORT").arg(text);
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    if (host.isEmpty()) return QStringLiteral("'%1' names no host").arg(text);
    bool ok = false;
    const uint p = port.toUInt(&ok);
    // The '+' test rejects "+80", which toUInt accepts.
    if (!ok || p < 1 || p > 65535 || port.startsWith(QLatin1Char('+')))
        return QStringLiteral("'%1' is not a port from 1 to 65535").arg(port);
    target.kind = LinkTarget::Kind::Tcp;
    target.host = host;
    target.port = static_cast<quint16>(p);
    return {};
}

// The last colon splits off the baud: "/dev/ttyUSB0:115200" gives 115200, and no colon leaves
// 9600. A device name with a colon and a non-numeric tail is rejected.
QString parseSerialTarget(const QString& text, LinkTarget& target) {
    QString device = text;
    qint32 baud = 9600;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString tail = text.mid(colon + 1);
        bool ok = false;
        const int b = tail.toInt(&ok);
        if (!ok || b <= 0 || tail.startsWith(QLatin1Char('+')))
            return QStringLiteral("'%1' is not a baud rate").arg(tail);
        baud = b;
        device = text.left(colon);
    }
    if (device.isEmpty()) return QStringLiteral("'%1' names no device").arg(text);
    target.kind = LinkTarget::Kind::Serial;
    target.device = device;
    target.baud = baud;
    return {};
}

KissLink::KissLink(QObject* parent) : QObject(parent) {
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &KissLink::attempt);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no answer within %1 s").arg(connectTimeoutMs_ / 1000.0)); });
}

// running_ is cleared first so that fail() and attempt() do nothing while the devices go.
KissLink::~KissLink() {
    running_ = false;
    dropDevice();
}

void KissLink::setRetryDelays(int firstMs, int maxMs) {
    firstRetryMs_ = firstMs;
    maxRetryMs_ = maxMs;
    nextRetryMs_ = firstMs;
}

// A timer already running restarts from now with the new length.
void KissLink::setConnectTimeout(int ms) {
    connectTimeoutMs_ = ms;
    if (connectTimer_.isActive()) connectTimer_.start(ms);
}

// stop() first drops any old device and timer, so only one attempt is ever live.
void KissLink::start(const LinkTarget& target) {
    stop();
    target_ = target;
    running_ = true;
    everConnected_ = false;
    nextRetryMs_ = firstRetryMs_;
    attempt();
}

void KissLink::stop() {
    running_ = false;
    retryTimer_.stop();
    connectTimer_.stop();
    dropDevice();
    connected_ = false;
}

void KissLink::dropDevice() {
    if (socket_ != nullptr) {
        // The signals are disconnected before abort() or close(), so the close they cause never
        // reaches fail(). deleteLater() is used because this may run inside one of the device's
        // own signal handlers.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    if (serial_ != nullptr) {
        serial_->disconnect(this);
        serial_->close();
        serial_->deleteLater();
        serial_ = nullptr;
    }
}

void KissLink::attempt() {
    if (!running_) return;
    dropDevice();
    // Both are per attempt: fail() reads gotBytes_ for the back-off, and the serial error handler
    // counts emptyReads_.
    gotBytes_ = false;
    emptyReads_ = 0;
    emit connecting();
    if (target_.kind == LinkTarget::Kind::Serial) {
        openSerial();
        return;
    }
    auto* s = new QTcpSocket(this);
    socket_ = s;
    connect(s, &QTcpSocket::connected, this, &KissLink::onConnected);
    connect(s, &QTcpSocket::readyRead, this, &KissLink::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this, [this] {
        onReadyRead();  // what came before the close still counts
        fail(QStringLiteral("the TNC closed the connection"));
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() tells
        fail(s->errorString());
    });
    // Only TCP gets a connect time limit. A serial open either succeeds or fails at once.
    connectTimer_.start(connectTimeoutMs_);
    // Read only: the write side stays unused.
    s->connectToHost(target_.host, target_.port, QIODevice::ReadOnly);
}

void KissLink::openSerial() {
    auto* p = new QSerialPort(this);
    serial_ = p;
    p->setPortName(target_.device);
    p->setBaudRate(target_.baud);
    p->setDataBits(QSerialPort::Data8);
    p->setParity(QSerialPort::NoParity);
    p->setStopBits(QSerialPort::OneStop);
    p->setFlowControl(QSerialPort::NoFlowControl);
    if (!p->open(QIODevice::ReadOnly)) {
        const QString why = p->errorString();
        // Later, from the event loop: a caller's signal handlers run in order.
        QTimer::singleShot(0, this, [this, why] { fail(why); });
        return;
    }
    connect(p, &QSerialPort::readyRead, this, &KissLink::onReadyRead);
    connect(p, &QSerialPort::errorOccurred, this, [this, p](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError) return;
        // A read that finds no byte is reported as a read error with a stale
        // reason (pseudo-terminals do it); only a run of them means trouble.
        // A device that is gone is a resource error.
        if (e == QSerialPort::ReadError && ++emptyReads_ < 100) {
            p->clearError();
            return;
        }
        fail(e == QSerialPort::ResourceError
                 ? QStringLiteral("the device was lost (%1)").arg(p->errorString())
                 : p->errorString());
    });
    // The singleShot call defers onConnected() so that connecting() handlers run first. The
    // pointer check skips it if the port was dropped or replaced in the meantime.
    QTimer::singleShot(0, this, [this, p] {
        if (serial_ == p) onConnected();
    });
}

void KissLink::onConnected() {
    connectTimer_.stop();
    connected_ = true;
    everConnected_ = true;
    upSince_.start();
    emit connected();
    onReadyRead();
}

void KissLink::onReadyRead() {
    QIODevice* d = socket_ != nullptr ? static_cast<QIODevice*>(socket_.data()) : serial_.data();
    // Before onConnected() nothing is read, so the bytes stay buffered until onConnected() drains
    // them.
    if (d == nullptr || !connected_) return;
    const QByteArray bytes = d->readAll();
    if (bytes.isEmpty()) return;
    gotBytes_ = true;
    emptyReads_ = 0;
    emit bytesReceived(bytes);
}

void KissLink::fail(const QString& reason) {
    if (!running_) return;
    // A second failure for the same device, such as a timeout after an error, is ignored.
    if (socket_ == nullptr && serial_ == nullptr) return;  // already handled
    connectTimer_.stop();
    // A connection that carried data or lasted starts the back-off again; a
    // TNC that accepts and hangs up at once is not hammered.
    if (connected_ && (gotBytes_ || upSince_.elapsed() >= 10000)) nextRetryMs_ = firstRetryMs_;
    connected_ = false;
    dropDevice();
    const int wait = nextRetryMs_;
    // With the defaults the waits run 1, 2, 4, 8, 16, 30, 30 s.
    nextRetryMs_ = std::min(nextRetryMs_ * 2, maxRetryMs_);
    retryTimer_.start(wait);
    emit disconnected(reason, wait);
}

}  // namespace orlisk::live
