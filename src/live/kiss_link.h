// The connection to a KISS TNC, over TCP or a serial line (a pseudo-terminal
// included). Read only: nothing is ever sent to the TNC. A connection that is
// lost or cannot be made is retried with back-off, 1, 2, 4 ... 30 s, until
// stop(); nothing here blocks the event loop, a connection attempt that hangs
// included.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QIODevice;
class QSerialPort;
class QTcpSocket;

namespace orlisk::live {

struct LinkTarget {
    enum class Kind { Tcp, Serial };
    Kind kind = Kind::Tcp;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 8001;
    QString device;
    qint32 baud = 9600;

    // "127.0.0.1:8001", "[::1]:8001", "/tmp/kisstnc" or "/dev/ttyUSB0 at 9600 bd".
    QString display() const;
};

// HOST:PORT ([IPv6]:PORT for an IPv6 address) and DEVICE[:BAUD]. An empty
// result is valid; otherwise it says what is wrong.
QString parseTcpTarget(const QString& text, LinkTarget& target);
QString parseSerialTarget(const QString& text, LinkTarget& target);

class KissLink : public QObject {
    Q_OBJECT

public:
    explicit KissLink(QObject* parent = nullptr);
    ~KissLink() override;

    void start(const LinkTarget& target);
    void stop();

    bool isConnected() const { return connected_; }
    bool everConnected() const { return everConnected_; }
    const LinkTarget& target() const { return target_; }

    // Back-off and time limits; the tests shorten them.
    void setRetryDelays(int firstMs, int maxMs);
    void setConnectTimeout(int ms);

signals:
    void connecting();
    void connected();
    void bytesReceived(const QByteArray& bytes);
    // The connection ended or could not be made; a retry follows in retryMs.
    void disconnected(const QString& reason, int retryMs);

private:
    void attempt();
    void openSerial();
    void onConnected();
    void onReadyRead();
    void fail(const QString& reason);
    void dropDevice();

    LinkTarget target_;
    QPointer<QTcpSocket> socket_;
    QPointer<QSerialPort> serial_;
    QTimer retryTimer_;
    QTimer connectTimer_;
    QElapsedTimer upSince_;
    int firstRetryMs_ = 1000;
    int maxRetryMs_ = 30000;
    int nextRetryMs_ = 1000;
    int connectTimeoutMs_ = 10000;
    bool running_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    bool gotBytes_ = false;
    int emptyReads_ = 0;
};

}  // namespace orlisk::live
