// Runs under its own session bus (dbus-run-session); the test registers the notification service.
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QVariantMap>

#include "core/notifier.h"
#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

// Plays the desktop's notification service on the test's bus. The class info gives the exported
// slots the interface name that callers address, and each call is kept for the test to read.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString app, summary, body;
  };
  std::vector<Call> calls;

 public slots:
  // The parameter types form the D-Bus signature, so unused ones must stay. The id is the count
  // after the push: 1 for the first call.
  uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
              const QVariantMap&, int) {
    calls.push_back({app, summary, body});
    return static_cast<uint>(calls.size());
  }
};

TEST(Notify, TheServiceReceivesTitleAndEscapedBody) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  NotificationService service;
  // The object goes up before the name, so whoever finds the name also finds the object.
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));

  postDesktopNotification("Quorvel", "Done: <img src=x> & 3 of 3 placed");
  ASSERT_TRUE(waitUntil([&] { return !service.calls.empty(); }, 5000));
  EXPECT_EQ(service.calls[0].app, "Quorvel");
  EXPECT_EQ(service.calls[0].summary, "Quorvel");
  EXPECT_EQ(service.calls[0].body, "Done: &lt;img src=x&gt; &amp; 3 of 3 placed");
  // Frees the name, so a later test in this process does not find the service.
  bus.unregisterService("org.freedesktop.Notifications");
}

// With no service registered, posting and then running the event loop must both pass quietly.
TEST(Notify, NoServiceIsNotAnError) {
  postDesktopNotification("Quorvel", "nobody listens");
  settle();
}

}  // namespace
}  // namespace qvl::shell::test

#include "notify_test.moc"
