// A SatNOGS DB stand-in on 127.0.0.1 that answers as the real telemetry API
// does: for satellite=N the rows of N and of the satellite entries merged
// into N (each row with its own norad_cat_id), filtered by start and end,
// newest first, 25 to a page, as cursor pages ({"next","previous","results"}
// plus a Link header) or as the older deployments' bare list with a Link
// header and ?page=N. It can throttle as the real one does: six requests a
// minute, then 429 with Retry-After in seconds, or the cut of a satellite
// that asked too much (429 without Retry-After). A test can replace any
// answer by number (status, headers, body, an answer cut short or one that
// never ends). It keeps every request.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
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
#include <climits>
#include <functional>

#include "http_request_reader.h"
#include "synth.h"

namespace orlisk::test {

class StandInSatnogsDb : public QObject {
public:
    // Cursor: the current API. PageNumber: older deployments (a bare list,
    // Link header, ?page=N, 404 past the last). PageIgnored: a server that
    // answers every request with the same whole list and no link.
    enum class Form { Cursor, PageNumber, PageIgnored };
    enum class Throttle { None, PerMinute, Abuse };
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
        qint64 atMs = 0;                       // when it came, on the stand-in's clock
    };

    Form form = Form::Cursor;
    int pageSize = 25;
    bool newestFirst = true;  // the real API's order, which a client cannot choose
    QList<Row> rows;
    // Satellite entries merged into another: their rows come with it.
    QMap<qint64, qint64> mergedInto;
    // Requests a minute before 429; the minute may be shortened for tests
    // whose client divides its waits (Retry-After still says full seconds).
    Throttle throttle = Throttle::None;
    int perMinute = 6;
    int minuteMs = 60000;
    int throttled = 0;  // 429 answers given by the throttle
    // Replaces the answer to the request of that index (0 = the first).
    QMap<int, Answer> faults;
    // Called to build a fault lazily from the URL the stand-in would answer.
    std::function<void(int index, const QUrl& url, Answer& answer)> rewrite;
    QList<Request> requests;
    qint64 endlessSent = 0;

    StandInSatnogsDb() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
        clock_.start();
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

    // As the API writes times: Z, and microseconds only when there are any.
    static QString iso(qint64 ms) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        QString s = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (ms % 1000 != 0) s += QStringLiteral(".%1000").arg(ms % 1000, 3, 10, QLatin1Char('0'));
        return s + QLatin1Char('Z');
    }

    // The rows a query selects, in the server's order.
    QList<Row> selected(const QUrl& url) const {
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
            if ((r.norad == sat || mergedInto.value(r.norad, -1) == sat) && r.ms >= from && r.ms <= to)
                sel.push_back(r);
        std::stable_sort(sel.begin(), sel.end(), [this](const Row& a, const Row& b) {
            return newestFirst ? a.ms > b.ms : a.ms < b.ms;
        });
        return sel;
    }

    // The normal answer to a telemetry URL.
    Answer answerFor(const QUrl& url) const {
        const QUrlQuery q(url);
        const QList<Row> sel = selected(url);
        Answer a;
        qsizetype offset = 0;
        if (form == Form::PageNumber) {
            const int page = std::max(1, q.queryItemValue(QStringLiteral("page")).toInt());
            offset = qsizetype{page - 1} * pageSize;
            if (page > 1 && offset >= sel.size()) {
                a.status = 404;
                a.body = R"({"detail":"Invalid page."})";
                return a;
            }
        } else if (form == Form::Cursor) {
            // The cursor holds a position (a time) and how many rows at that
            // time were given already, as a position cursor does: rows that
            // come in meanwhile move no page.
            const QStringList c =
                QString::fromLatin1(
                    QByteArray::fromBase64(q.queryItemValue(QStringLiteral("cursor")).toLatin1()))
                    .split(QLatin1Char(','));
            if (c.size() == 2) {
                const qint64 at = c[0].toLongLong();
                const int skip = c[1].toInt();
                while (offset < sel.size() && (newestFirst ? sel[offset].ms > at : sel[offset].ms < at))
                    ++offset;
                offset = std::min(sel.size(), offset + skip);
            }
        }
        const qsizetype endAt =
            form == Form::PageIgnored ? sel.size() : std::min<qsizetype>(sel.size(), offset + pageSize);
        QJsonArray list;
        for (qsizetype i = offset; i < endAt; ++i) {
            const Row& r = sel[i];
            QJsonObject o{{"sat_id", QStringLiteral("SAT-%1").arg(r.norad)},
                          {"norad_cat_id", r.norad},
                          {"frame", r.frame.isEmpty() ? QJsonValue() : QJsonValue(r.frame)},
                          {"timestamp", iso(r.ms)},
                          {"observation_id", 9000000 + static_cast<int>(i)},
                          {"associated_satellites", QJsonArray{QStringLiteral("SAT-%1").arg(r.norad)}}};
            if (!r.observer.isEmpty()) o.insert("observer", r.observer);
            if (r.stationId != 0) o.insert("station_id", r.stationId);
            list.append(o);
        }
        QUrl next;
        if (endAt < sel.size() && form != Form::PageIgnored) {
            next = url;
            QUrlQuery nq(url);
            if (form == Form::Cursor) {
                const qint64 at = sel[endAt - 1].ms;
                int same = 0;
                for (qsizetype i = endAt - 1; i >= 0 && sel[i].ms == at; --i) ++same;
                nq.removeAllQueryItems(QStringLiteral("cursor"));
                nq.addQueryItem(
                    QStringLiteral("cursor"),
                    QString::fromLatin1(QStringLiteral("%1,%2").arg(at).arg(same).toLatin1().toBase64()));
            } else {
                nq.removeAllQueryItems(QStringLiteral("page"));
                nq.addQueryItem(
                    QStringLiteral("page"),
                    QString::number(std::max(1, q.queryItemValue(QStringLiteral("page")).toInt()) + 1));
            }
            next.setQuery(nq);
        }
        if (form == Form::Cursor) {
            QJsonObject o{{"next", next.isEmpty() ? QJsonValue() : QJsonValue(next.toString())},
                          {"previous", QJsonValue()},
                          {"results", list}};
            a.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        } else {
            a.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
        }
        if (!next.isEmpty()) a.headers.push_back({"Link", "<" + next.toEncoded() + ">; rel=\"next\""});
        return a;
    }

private:
    // 429 when the last minute held perMinute requests already.
    bool throttledNow(qint64 now, Answer& a) {
        if (throttle == Throttle::None) return false;
        if (throttle == Throttle::Abuse && cutOff_) {
            a = {429, {}, R"({"detail":"Request was throttled."})"};
            ++throttled;
            return true;
        }
        while (!accepted_.isEmpty() && accepted_.first() <= now - minuteMs) accepted_.removeFirst();
        if (accepted_.size() < perMinute) {
            accepted_.push_back(now);
            return false;
        }
        ++throttled;
        if (throttle == Throttle::Abuse) {
            cutOff_ = true;
            a = {429, {}, R"({"detail":"Request was throttled."})"};
            return true;
        }
        // Full seconds, as the server says them, whatever the test's minute.
        const qint64 leftMs = (accepted_.first() + minuteMs - now) * 60000 / minuteMs;
        const QByteArray seconds = QByteArray::number(std::max<qint64>(1, (leftMs + 999) / 1000));
        a = {429,
             {{"Retry-After", seconds}},
             R"({"detail":"Request was throttled. Expected available in )" + seconds + R"( seconds."})"};
        return true;
    }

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
        r.atMs = clock_.elapsed();
        const int index = static_cast<int>(requests.size());
        requests.push_back(r);
        Answer a;
        if (faults.contains(index))
            a = faults.value(index);
        else if (!throttledNow(r.atMs, a))
            a = answerFor(r.url);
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
    QElapsedTimer clock_;
    QList<qint64> accepted_;
    bool cutOff_ = false;
};

}  // namespace orlisk::test
