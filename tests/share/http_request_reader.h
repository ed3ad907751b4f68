// The request side of the tests' loopback HTTP servers: the bytes of each
// connection are gathered until a request is whole, its head and the body
// its Content-Length announces.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpSocket>

namespace orlisk::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // as the request line gives it: path and query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

class HttpRequestReader {
public:
    // Reads what has come on s; the request once it is whole, its bytes then
    // forgotten, so that the next request on s starts afresh.
    std::optional<HttpRequest> read(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        HttpRequest r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = r.headers.value("content-length").toLongLong();
        if (buf.size() < end + 4 + length) return std::nullopt;
        r.body = buf.mid(end + 4, length);
        buffers_.remove(s);
        return r;
    }

private:
    QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace orlisk::test
