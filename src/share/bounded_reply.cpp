#include "share/bounded_reply.h"

#include <algorithm>

#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

#include "share/sids_form.h"

namespace orlisk {

namespace {

// Qt reports an HTTP error status (4xx, 5xx) through the same error code as a
// broken transfer; these are the codes that only mean "the server said no".
bool isHttpStatusError(QNetworkReply::NetworkError e) {
    const int code = static_cast<int>(e);
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// Qt's messages may quote the request's URL whole, a password included.
QString withoutUserInfo(QString text, const QUrl& url) {
    if (url.userInfo().isEmpty()) return text;
    for (const QUrl::FormattingOptions f :
         {QUrl::FormattingOptions(QUrl::PrettyDecoded), QUrl::FormattingOptions(QUrl::FullyEncoded),
          QUrl::FormattingOptions(QUrl::RemovePassword)}) {
        const QString quoted = url.toString(f);
        text.replace(quoted, QString::fromStdString(sidsUrlForDisplay(quoted.toStdString())));
    }
    return text;
}

}  // namespace

BoundedReply::BoundedReply(QNetworkReply* reply, qint64 bound)
    : QObject(reply), reply_(reply), bound_(bound < 0 ? 0 : bound) {
    // Qt's own buffer stays small too: it stops reading the socket while full.
    reply_->setReadBufferSize(bound_ + 1);
    connect(reply_, &QNetworkReply::readyRead, this, &BoundedReply::readSome);
    connect(reply_, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError e) {
        if (networkError_ != QNetworkReply::NoError) return;  // the first one says why
        networkError_ = e;
        networkErrorText_ = reply_->errorString();
    });
    connect(reply_, &QNetworkReply::finished, this, &BoundedReply::onFinished);
    if (reply_->isFinished()) onFinished();
}

void BoundedReply::readSome() {
    if (overflowed_ || !reply_->isReadable()) return;  // aborted: nothing left to read
    // Only what has come: read(n) sets aside n bytes first, and n is the
    // whole bound (megabytes) while a socket read brings a few kilobytes.
    const qint64 want = std::min(bound_ - body_.size() + 1, reply_->bytesAvailable());
    if (want <= 0) return;
    const QByteArray got = reply_->read(want);
    received_ += got.size();
    body_ += got;
    if (body_.size() > bound_) {
        body_.truncate(bound_);
        overflowed_ = true;
        reply_->abort();  // emits finished(): onFinished sees overflowed_
    }
}

void BoundedReply::onFinished() {
    if (finished_) return;
    readSome();
    if (!overflowed_ && reply_->bytesAvailable() > 0) {
        overflowed_ = true;
        body_.truncate(bound_);
    }
    // A compressed body's announced length is of the bytes on the wire, not of
    // those read here, so only a body sent as it is can be measured.
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray coding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!overflowed_ && announced.isValid() && (coding.isEmpty() || coding == "identity") &&
        received_ < announced.toLongLong())
        cut_ = true;
    finished_ = true;
    emit finished();
}

bool BoundedReply::complete() const {
    if (!finished_ || overflowed_ || cut_ || status() == 0) return false;
    return networkError_ == QNetworkReply::NoError || isHttpStatusError(networkError_);
}

int BoundedReply::status() const {
    return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString BoundedReply::errorText() const {
    if (complete()) return {};
    if (!finished_) return QStringLiteral("the transfer has not ended");
    if (overflowed_)
        return QStringLiteral("the answer went on past %1 KiB and was cut off").arg(bound_ / 1024);
    if (networkError_ != QNetworkReply::NoError && !isHttpStatusError(networkError_))
        return withoutUserInfo(networkErrorText_, reply_->request().url());
    if (cut_)
        return QStringLiteral("the answer was cut off after %1 of the %2 bytes it announced")
            .arg(received_)
            .arg(reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    return QStringLiteral("no HTTP answer");
}

}  // namespace orlisk
