/*
 * Sends GET requests and turns each reply into an HttpResult, which keeps status 0 unless a usable
 * HTTP answer came in. Two handlers share the tooLarge flag: the progress handler aborts a
 * transfer over the cap, and the finished handler then reports it as failed.
 */
#include "http_client.h"

#include <memory>

#include <QNetworkReply>
#include <QNetworkRequest>

namespace qvl::shell {

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

void HttpClient::get(const QUrl& url, const QByteArray& userAgent, std::function<void(const HttpResult&)> done) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setRawHeader("User-Agent", userAgent);
  request.setTransferTimeout(timeoutMs_);
  QNetworkReply* reply = manager_.get(request);  // owned by the manager until deleteLater below
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
    // Qt gives a total of -1 while the length is unknown, so then only the received bytes count.
    if (*tooLarge || (received <= kMaxBody && total <= kMaxBody)) return;
    *tooLarge = true;
    // The flag is set first because abort() can emit finished before it returns.
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
    reply->deleteLater();
    HttpResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is still an answer; a transport failure, time-out or abort is not.
    const bool answered = status.isValid() && reply->error() != QNetworkReply::OperationCanceledError;
    // Nothing has been read yet, so bytesAvailable() covers the whole body, even if no progress
    // signal showed it over the cap.
    if (answered && !*tooLarge && reply->bytesAvailable() <= kMaxBody) {
      result.status = status.toInt();
      result.body = QString::fromUtf8(reply->readAll());
    }
    done(result);
  });
}

}  // namespace qvl::shell
