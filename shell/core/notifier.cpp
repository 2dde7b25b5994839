#include "notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace qvl::shell {

void postDesktopNotification(const QString& title, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  call << title                 // app_name
       << uint(0)               // replaces_id
       << QString()             // app_icon
       << title                 // summary
       << body.toHtmlEscaped()  // body
       << QStringList()         // actions
       << QVariantMap()         // hints
       << int(-1);              // expire_timeout: the server's default
  bus.send(call);               // queued at once; the reply (or error) is not waited for
}

}  // namespace qvl::shell
