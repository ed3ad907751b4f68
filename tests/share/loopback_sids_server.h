// A SiDS server stand-in on 127.0.0.1 and a port the system picks: it reads
// each HTTP request whole, keeps it, and answers from a script (status, body,
// delay), one answer per request, the last one again when the script is used
// up, unless answerFor picks an answer by the request (a server that keeps
// failing on some frames and takes the rest). Every connection is closed
// after its answer. A hostile answer streams its body without end, or closes
// the connection before the body it announced.
// A real SiDS server (SatNOGS DB) answers 200 or 201 for a frame it takes,
// 400 with the reason as JSON for one it cannot use, and may answer 5xx
// (Django's "<h1>Server Error (500)</h1>") while it is unwell: the answers
// scripted here are of those kinds.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "http_request_reader.h"

namespace orlisk::test {

class LoopbackSidsServer : public QObject {
public:
    struct Answer {
        int status = 201;
        QByteArray body = "{}";
        int delayMs = 0;
        bool endless = false;  // after the status line, body bytes until the client goes
        qsizetype cutAt = -1;  // announce the whole body, send this much of it, close
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        // The form's fields in the order they came, decoded.
        QList<QPair<QString, QString>> fields() const {
            return QUrlQuery(QString::fromLatin1(body)).queryItems(QUrl::FullyDecoded);
        }
        QString field(const QString& name) const {
            return QUrlQuery(QString::fromLatin1(body)).queryItemValue(name, QUrl::FullyDecoded);
        }
    };

    QList<Answer> script{Answer{}};
    std::function<std::optional<Answer>(const Request&)> answerFor;
    QList<Request> requests;
    qint64 endlessBytesSent = 0;  // over all endless answers
    int endlessEnded = 0;         // endless answers whose client went away

    explicit LoopbackSidsServer(quint16 port = 0) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        listen(port);
    }
    bool listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    void close() { server_.close(); }
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = QStringLiteral("/api/telemetry/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

private:
    void accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(this);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* s) {
        const std::optional<HttpRequest> h = reader_.read(s);
        if (!h) return;
        const Request r{h->method, h->target, h->headers, h->body};
        const std::optional<Answer> picked = answerFor ? answerFor(r) : std::nullopt;
        const Answer a =
            picked ? *picked : script.value(requests.size(), script.isEmpty() ? Answer{} : script.last());
        requests.push_back(r);
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(a.delayMs, this, [this, guard, a] {
            if (!guard) return;
            if (a.endless) {
                stream(guard, a.status);
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\n" +
                             "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(a.body.size()) + "\r\n\r\n" +
                             (a.cutAt >= 0 ? a.body.left(a.cutAt) : a.body);
            guard->write(out);
            guard->disconnectFromHost();
        });
    }

    // A chunk every millisecond while the last one has left: this side's
    // memory stays small however long the client keeps reading, and the
    // event loop it shares with the client in a test stays free.
    void stream(QTcpSocket* s, int status) {
        static const QByteArray chunk(64 * 1024, 'x');
        s->write("HTTP/1.1 " + QByteArray::number(status) +
                 " Status\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        auto* pace = new QTimer(s);
        QObject::connect(pace, &QTimer::timeout, this, [this, s] {
            if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > chunk.size()) return;
            s->write(chunk);
            endlessBytesSent += chunk.size();
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this] { ++endlessEnded; });
        pace->start(1);
    }

    QTcpServer server_;
    HttpRequestReader reader_;
};

}  // namespace orlisk::test
