// The real servers of the feed tests, each started by the test in a
// temporary folder on a free loopback port: Debian's influxd (1.x) and
// mosquitto. Each goes with its object.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

namespace orlisk::test {

inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether something accepts connections on the port, tried until timeoutMs.
inline bool waitForPort(quint16 port, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    return false;
}

class ServerProcess {
public:
    ~ServerProcess() { stop(); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QString log() { return QString::fromUtf8(process_.readAll()); }

protected:
    bool run(const QString& program, const QStringList& args, quint16 port) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
        return process_.waitForStarted(10000) && waitForPort(port, 30000);
    }
    QProcess process_;
};

class InfluxServer : public ServerProcess {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("influxd")).isEmpty(); }

    bool start() {
        port_ = freeLoopbackPort();
        const QString d = dir_.path();
        QFile conf(d + QStringLiteral("/influxdb.conf"));
        if (!conf.open(QIODevice::WriteOnly)) return false;
        conf.write(QStringLiteral("reporting-disabled = true\n"
                                  "bind-address = \"127.0.0.1:%1\"\n"
                                  "[meta]\n  dir = \"%2/meta\"\n"
                                  "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                                  "  query-log-enabled = false\n"
                                  "[http]\n  bind-address = \"127.0.0.1:%3\"\n  log-enabled = false\n"
                                  "[monitor]\n  store-enabled = false\n"
                                  "[continuous_queries]\n  enabled = false\n")
                       .arg(freeLoopbackPort())
                       .arg(d)
                       .arg(port_)
                       .toUtf8());
        conf.close();
        return run(QStringLiteral("influxd"), {QStringLiteral("-config"), conf.fileName()}, port_);
    }
    quint16 port() const { return port_; }
    QString writeUrl(const QString& db) const {
        return QStringLiteral("http://127.0.0.1:%1/write?db=%2").arg(port_).arg(db);
    }
    // Runs an InfluxQL statement; the JSON answer (epoch in ms).
    QJsonObject query(const QString& db, const QString& q) {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/query").arg(port_));
        QUrlQuery uq;
        uq.addQueryItem(QStringLiteral("db"), db);
        uq.addQueryItem(QStringLiteral("q"), q);
        uq.addQueryItem(QStringLiteral("epoch"), QStringLiteral("ms"));
        QNetworkAccessManager nam;
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* r = nam.post(req, uq.toString(QUrl::FullyEncoded).toUtf8());
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return answer;
    }
    // The rows of the first series of a SELECT: columns by name.
    QList<QJsonObject> rows(const QString& db, const QString& q) {
        const QJsonObject series =
            query(db, q)[QStringLiteral("results")][0][QStringLiteral("series")][0].toObject();
        const QJsonArray columns = series[QStringLiteral("columns")].toArray();
        QList<QJsonObject> out;
        for (const QJsonValue& v : series[QStringLiteral("values")].toArray()) {
            QJsonObject row;
            for (qsizetype i = 0; i < columns.size(); ++i) row[columns[i].toString()] = v.toArray()[i];
            out.push_back(row);
        }
        return out;
    }

private:
    QTemporaryDir dir_;
    quint16 port_ = 0;
};

class MosquittoServer : public ServerProcess {
public:
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty();
    }
    // A password file (user:password lines, hashed by mosquitto_passwd) when
    // not empty; anonymous clients otherwise. Sessions are kept on disk, so
    // that a subscriber's queued messages survive a restart.
    bool start(const QString& passwordFile = {}) {
        if (port_ == 0) port_ = freeLoopbackPort();
        const QString d = dir_.path();
        QFile conf(d + QStringLiteral("/mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly)) return false;
        QString text = QStringLiteral("listener %1 127.0.0.1\npersistence true\npersistence_location %2/\n")
                           .arg(port_)
                           .arg(d);
        // As root, mosquitto would become its own user, who cannot read the
        // test's private folder.
        if (::geteuid() == 0) text += QStringLiteral("user root\n");
        text += passwordFile.isEmpty()
                    ? QStringLiteral("allow_anonymous true\n")
                    : QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwordFile);
        conf.write(text.toUtf8());
        conf.close();
        const QString exe = QStandardPaths::findExecutable(
            QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        return run(exe, {QStringLiteral("-c"), conf.fileName()}, port_);
    }
    quint16 port() const { return port_; }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    quint16 port_ = 0;
};

}  // namespace orlisk::test
