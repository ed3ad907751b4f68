// The body of an HTTP reply, read up to a bound. A peer that streams without
// end, or sends far more than any answer we use, must not grow our memory:
// beyond the bound the transfer is aborted. A reply counts as complete only
// when its transfer ended by itself without a network error and with every
// byte its Content-Length announced, so a status line followed by a cut or
// endless body is never taken for an answer. Qt itself may report a body cut
// by the peer's close as a clean end, depending on when the close is seen.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

namespace orlisk {

class BoundedReply : public QObject {
    Q_OBJECT

public:
    // Enough for any error message or answer a server gives to one request.
    static constexpr qint64 kDefaultBound = 64 * 1024;

    // Watches `reply` from its start; becomes the reply's child, so it goes
    // with it. The reply is owned by its QNetworkAccessManager as before.
    explicit BoundedReply(QNetworkReply* reply, qint64 bound = kDefaultBound);

    QNetworkReply* reply() const { return reply_; }
    bool isFinished() const { return finished_; }
    // True once the transfer ended by itself, without a network error and
    // within the bound. An HTTP error status still counts as complete: the
    // server did answer.
    bool complete() const;
    // Ended because the body went past the bound.
    bool overflowed() const { return overflowed_; }
    // The body as far as it was read (at most the bound).
    const QByteArray& body() const { return body_; }
    // The HTTP status, 0 when no status line came.
    int status() const;
    // The first network error of the transfer (NoError when none).
    QNetworkReply::NetworkError networkError() const { return networkError_; }
    // Why the transfer did not complete, empty when it did.
    QString errorText() const;

signals:
    // Once, after the reply's own finished() and after the last bytes were
    // read. For a reply that had already finished when it was handed over,
    // it comes from the constructor: check isFinished() then.
    void finished();

private:
    void readSome();
    void onFinished();

    QNetworkReply* reply_;
    qint64 bound_;
    QByteArray body_;
    QNetworkReply::NetworkError networkError_ = QNetworkReply::NoError;
    QString networkErrorText_;
    qint64 received_ = 0;  // body bytes read, kept or not
    bool overflowed_ = false;
    bool cut_ = false;  // ended short of its Content-Length
    bool finished_ = false;
};

}  // namespace orlisk
