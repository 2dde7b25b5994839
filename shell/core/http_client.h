#pragma once

// The shell's one HTTP client: single GET requests that never use a cache, with a transfer
// time-out and a cap on the body. Qt's TLS checks and redirect policy are left as they are.

#include <functional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

namespace qvl::shell {

struct HttpResult {
  int status = 0;  // the HTTP status; 0 when the request failed or gave no HTTP response
  QString body;    // UTF-8, invalid sequences replaced; empty when status is 0
};

class HttpClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBody = 1 << 20;

  explicit HttpClient(QObject* parent = nullptr);

  void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

  // `done` runs once on this thread, unless the client is destroyed first. A body above
  // kMaxBody ends the transfer and counts as a failure.
  void get(const QUrl& url, const QByteArray& userAgent, std::function<void(const HttpResult&)> done);

 private:
  QNetworkAccessManager manager_;
  int timeoutMs_ = 15000;
};

}  // namespace qvl::shell
