/*
 * Asks the file manager over D-Bus without blocking the caller. The fallback runs before the
 * function returns when there is no session bus, and otherwise later, from the watcher, if the
 * call fails or has no reply within 5000 ms.
 */
#include "file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace qvl::shell {

void showItemInFileManager(const QString& path, std::function<void()> fallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fallback();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())} << QString();  // URIs, startup id
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fallback = std::move(fallback)](QDBusPendingCallWatcher* w) {
                     // The watcher has no parent, so it must free itself here, whether the call
                     // succeeded or not.
                     w->deleteLater();
                     if (w->isError()) fallback();
                   });
}

}  // namespace qvl::shell
