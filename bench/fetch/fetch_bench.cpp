// 100,000 telemetry frames in pages of 100 from a loopback stand-in of
// SatNOGS DB into a new archive, as orlisk-cli --fetch-satnogs stores them:
// prints the wall time and the peak resident memory of the process (which
// also runs the stand-in, on a thread of its own). The stand-in builds each
// page when asked, so the memory figure is the fetch's own, whatever the
// number of pages.
//   orlisk_fetch_bench [FRAMES] [PAGE]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <cstdio>

#include "archive/archive.h"
#include "share/satnogs_fetch.h"
#include "synth.h"

namespace {

constexpr qint64 kT0 = 1781000000000LL;

QByteArray pageBody(int first, int count, int total) {
    QByteArray body = "[";
    static const char* kHex = "0123456789ABCDEF";
    for (int i = first; i < std::min(first + count, total); ++i) {
        orlisk::synth::BeaconValues v;
        v.runtime = static_cast<std::uint16_t>(i);
        v.batteryMv = static_cast<std::uint16_t>(7000 + i / 65536);
        v.altitude = static_cast<std::uint16_t>(i / 65536);
        QByteArray hex;
        for (std::uint8_t b : orlisk::synth::beaconAx25(v)) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        if (i > first) body += ',';
        const QString t = QDateTime::fromMSecsSinceEpoch(kT0 + i * 10000LL, Qt::UTC).toString(Qt::ISODate);
        body += R"({"frame":")" + hex + R"(","timestamp":")" + t.toLatin1() + R"(","observer":"ST)" +
                QByteArray::number(i % 7) + R"(-JO22","norad_cat_id":99999,"station_id":)" +
                QByteArray::number(i % 7) + "}";
    }
    return body + "]";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 100;

    // The stand-in runs on a thread of its own, as a server runs on a machine
    // of its own: its work of building pages is not the fetch's.
    QThread serverThread;
    serverThread.start();
    auto* server = new QTcpServer;
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, total, pageSize, &port] {
            if (!server->listen(QHostAddress::LocalHost, 0)) return;
            port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [server, total, pageSize] {
                while (QTcpSocket* s = server->nextPendingConnection()) {
                    QObject::connect(s, &QTcpSocket::readyRead, s, [s, total, pageSize, server] {
                        const QByteArray head = s->peek(8192);
                        if (!head.contains("\r\n\r\n")) return;
                        s->readAll();
                        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort()) +
                                       QString::fromLatin1(head.split(' ').value(1)));
                        const int cursor = QUrlQuery(url).queryItemValue(QStringLiteral("cursor")).toInt();
                        const QByteArray body = pageBody(cursor, pageSize, total);
                        QByteArray out =
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n";
                        if (cursor + pageSize < total) {
                            QUrlQuery q(url);
                            q.removeAllQueryItems(QStringLiteral("cursor"));
                            q.addQueryItem(QStringLiteral("cursor"), QString::number(cursor + pageSize));
                            QUrl next = url;
                            next.setQuery(q);
                            out += "Link: <" + next.toEncoded() + ">; rel=\"next\"\r\n";
                        }
                        s->write(out + "\r\n" + body);
                    });
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
        },
        Qt::BlockingQueuedConnection);
    if (port == 0) return 1;
    auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });

    QTemporaryDir dir;
    std::string error;
    auto archive = orlisk::MissionArchive::open(dir.filePath(QStringLiteral("bench.sqlite")).toStdString(),
                                                orlisk::ArchiveAccess::Write, error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    orlisk::SatnogsFetchOptions o;
    o.server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    o.token = "bench";
    o.norad = 99999;
    // The fetch's own cost: a real server's pace (a page every 10 s) is not measured here.
    o.paceMs = 0;
    orlisk::SatnogsFetcher fetcher(*archive, o);
    QElapsedTimer clock;
    QObject::connect(&fetcher, &orlisk::SatnogsFetcher::finished, [&](auto, const QString& message) {
        const double seconds = clock.nsecsElapsed() / 1e9;
        rusage ru{}, own{};
        getrusage(RUSAGE_SELF, &ru);
        // The thread that fetches and stores: on a quiet machine, about the wall time.
        getrusage(RUSAGE_THREAD, &own);
        auto cpu = [](const rusage& r) {
            return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        const auto& t = fetcher.progress().total;
        std::printf(
            "%d frames in %d pages of %d: %.2f s wall, %.2f s CPU in all, %.2f s CPU of the fetching "
            "thread, peak RSS %.1f MB; %llu new, %llu repeated%s%s\n",
            total, fetcher.progress().pages, pageSize, seconds, cpu(ru), cpu(own), ru.ru_maxrss / 1024.0,
            static_cast<unsigned long long>(t.added), static_cast<unsigned long long>(t.repeated),
            message.isEmpty() ? "" : "; ", qPrintable(message));
        QCoreApplication::exit(t.added == static_cast<std::uint64_t>(total) ? 0 : 1);
    });
    clock.start();
    if (!fetcher.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(fetcher.message()));
        return 1;
    }
    return app.exec();
}
