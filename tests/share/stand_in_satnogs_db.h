// A SatNOGS DB stand-in on 127.0.0.1: it serves telemetry rows filtered by
// satellite, start and end, in pages of a chosen size and in one of the three
// pagination forms, and lets a test replace any answer by number (status,
// headers, body, an answer cut short or one that never ends). It keeps every
// request. Rows of other satellites are served all the same, as a careless
// server might.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

#include "http_request_reader.h"
#include "synth.h"

namespace orlisk::test {

class StandInSatnogsDb : public QObject {
public:
    enum class Form { LinkCursor, NextResults, PageNumber, PageIgnored };
    struct Row {
        QString frame;
        qint64 ms;
        QString observer;
        qint64 norad = 99999;
        qint64 stationId = 0;
    };
    struct Answer {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool cutShort = false;  // announces more than it sends, then closes
        bool endless = false;   // a body that never ends
    };
    struct Request {
        QUrl url;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
    };

    Form form = Form::LinkCursor;
    int pageSize = 3;
    bool newestFirst = false;
    QList<Row> rows;
    // Replaces the answer to the request of that index (0 = the first).
    QMap<int, Answer> faults;
    // Called to build a fault lazily from the URL the stand-in would answer.
    std::function<void(int index, const QUrl& url, Answer& answer)> rewrite;
    QList<Request> requests;
    qint64 endlessSent = 0;

    StandInSatnogsDb() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // The hex text of a synthetic beacon, as the server writes frames.
    static QString beaconHex(int runtime) {
        synth::BeaconValues v;
        v.runtime = static_cast<std::uint16_t>(runtime);
        QString s;
        for (std::uint8_t b : synth::beaconAx25(v))
            s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        return s;
    }

    static QString iso(qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    }

    // The normal answer to a telemetry URL.
    Answer answerFor(const QUrl& url) const {
        const QUrlQuery q(url);
        const qint64 sat = q.queryItemValue(QStringLiteral("satellite")).toLongLong();
        const QString start = q.queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded);
        const QString end = q.queryItemValue(QStringLiteral("end"), QUrl::FullyDecoded);
        const qint64 from =
            start.isEmpty() ? LLONG_MIN : QDateTime::fromString(start, Qt::ISODate).toMSecsSinceEpoch();
        const qint64 to =
            end.isEmpty() ? LLONG_MAX : QDateTime::fromString(end, Qt::ISODate).toMSecsSinceEpoch();
        QList<Row> sel;
        for (const Row& r : rows)
            if ((r.norad == sat || r.norad != 99999) && r.ms >= from && r.ms <= to) sel.push_back(r);
        std::stable_sort(sel.begin(), sel.end(), [this](const Row& a, const Row& b) {
            return newestFirst ? a.ms > b.ms : a.ms < b.ms;
        });
        Answer a;
        int offset = 0;
        if (form == Form::PageNumber) {
            const int page = std::max(1, q.queryItemValue(QStringLiteral("page")).toInt());
            offset = (page - 1) * pageSize;
            if (page > 1 && offset >= sel.size()) {
                a.status = 404;
                a.body = R"({"detail":"Invalid page."})";
                return a;
            }
        } else if (form == Form::PageIgnored) {
            offset = 0;
        } else {
            offset = q.queryItemValue(QStringLiteral("cursor")).toInt();
        }
        QJsonArray list;
        const int endAt = form == Form::PageIgnored
                              ? static_cast<int>(sel.size())
                              : std::min<int>(static_cast<int>(sel.size()), offset + pageSize);
        for (int i = offset; i < endAt; ++i) {
            const Row& r = sel[i];
            QJsonObject o{{"frame", r.frame},        {"timestamp", iso(r.ms)}, {"norad_cat_id", r.norad},
                          {"app_source", "network"}, {"transmitter", "abc"},   {"decoded", ""}};
            if (!r.observer.isEmpty()) o.insert("observer", r.observer);
            if (r.stationId != 0) o.insert("station_id", r.stationId);
            list.append(o);
        }
        QUrl next;
        if (endAt < sel.size() && (form == Form::LinkCursor || form == Form::NextResults)) {
            next = url;
            QUrlQuery nq(url);
            nq.removeAllQueryItems(QStringLiteral("cursor"));
            nq.addQueryItem(QStringLiteral("cursor"), QString::number(endAt));
            next.setQuery(nq);
        }
        if (form == Form::NextResults) {
            QJsonObject o{{"count", static_cast<int>(sel.size())},
                          {"next", next.isEmpty() ? QJsonValue() : QJsonValue(next.toString())},
                          {"previous", QJsonValue()},
                          {"results", list}};
            a.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        } else {
            a.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
            if (!next.isEmpty()) a.headers.push_back({"Link", "<" + next.toEncoded() + ">; rel=\"next\""});
        }
        return a;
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
        Request r;
        r.url = QUrl(base() + QString::fromLatin1(h->target));
        r.headers = h->headers;
        const int index = static_cast<int>(requests.size());
        requests.push_back(r);
        Answer a = faults.contains(index) ? faults.value(index) : answerFor(r.url);
        if (rewrite) rewrite(index, r.url, a);
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\nContent-Type: application/json\r\n";
        for (const auto& [name, value] : a.headers) head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n";
        if (a.endless) {
            s->write(head + "\r\n[");
            QPointer<QTcpSocket> guard(s);
            auto* t = new QTimer(s);
            QObject::connect(t, &QTimer::timeout, this, [this, guard, t] {
                // Bounded here too, so that a fetcher that never stops reading cannot run the test forever.
                if (!guard || guard->state() != QAbstractSocket::ConnectedState ||
                    endlessSent > (256 << 20)) {
                    t->stop();
                    return;
                }
                if (guard->bytesToWrite() > (1 << 20)) return;
                const QByteArray chunk(64 << 10, ' ');
                guard->write(chunk);
                endlessSent += chunk.size();
            });
            t->start(1);
            return;
        }
        head += "Content-Length: " + QByteArray::number(a.body.size() + (a.cutShort ? 100 : 0)) + "\r\n\r\n";
        s->write(head + a.body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    HttpRequestReader reader_;
};

}  // namespace orlisk::test
