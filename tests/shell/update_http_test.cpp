// The update check over loopback: a server in the test records each request and answers as told.
#include <gtest/gtest.h>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include "ui/app_button.h"
#include "ui/elided_label.h"
#include "ui/settings_view.h"
#include "ui/update_banner.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// The server lives in the test's own thread, so it accepts and answers only while that thread's
// event loop runs. Its connections are lambdas rather than declared slots, which is why the class
// needs no Q_OBJECT macro.
class ManifestServer : public QObject {
 public:
  // Silent takes the request and never answers, so only the client's own timeout can end the
  // check. Huge answers properly but with a body of 5 MiB (5,242,880 bytes).
  enum class Mode { Manifest, NotFound, Silent, Huge };

  explicit ManifestServer(Mode mode) : mode_(mode) {
    // No port is given, so the system picks a free one and url() reads it back. Listening in the
    // constructor makes the address valid before a test scripts it into the engine.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may stand for several waiting connections, so the loop takes them
      // until none is left.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        sockets_.push_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/latest.json").arg(server_.serverPort()); }
  QByteArray request;  // the first request's head

 private:
  // A request may arrive in pieces, so the bytes gather until the blank line that ends the head.
  // Once `request` is filled, later data is dropped: a server answers one request in its life, and
  // `request` keeps the first one unchanged.
  void read(QTcpSocket* socket) {
    buffer_ += socket->readAll();
    if (!buffer_.contains("\r\n\r\n") || !request.isEmpty()) return;
    request = buffer_;
    switch (mode_) {
      case Mode::Manifest:
        answer(socket, "200 OK", R"({"version":"0.5.0"})");
        break;
      case Mode::NotFound:
        answer(socket, "404 Not Found", "missing");
        break;
      case Mode::Silent:
        break;
      case Mode::Huge:
        answer(socket, "200 OK", QByteArray(5 * 1024 * 1024, 'x'));
        break;
    }
  }
  // The socket is not closed here, so the counted Content-Length is what tells the client where
  // the body ends: 7 for "missing", 19 for the manifest.
  static void answer(QTcpSocket* socket, const char* status, const QByteArray& body) {
    socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  Mode mode_;
  QTcpServer server_;
  std::vector<QTcpSocket*> sockets_;  // children of the server
  QByteArray buffer_;
};

// Scripted reply that tells the shell where to ask and whether it may ask on its own. With
// `enabled` false a check runs only when a test calls checkUpdates(true, ...). `current` comes
// back in the User-Agent header as quorvel/0.4.1.
json updateRequest(const QString& url, bool enabled) {
  return {{"url", url.toStdString()}, {"current", "0.4.1"}, {"enabled", enabled}};
}

// The notes carry markup on purpose: a label that interpreted it would lose the tags and the
// ampersand would no longer be proof of plain text.
json newerVersion() {
  return {{"current", "0.4.1"},
          {"available", true},
          {"version", "0.5.0"},
          {"url", "https://example.org/quorvel"},
          {"notes", "<b>Faster</b> & <i>safer</i>"},
          {"message", "A new version 0.5.0 is available"}};
}

// Arguments of the first updateResponse command, or nullopt when none was sent. A second one would
// go unnoticed, so use it with one check per engine.
std::optional<json> sentResponse(FakeEngine& engine) {
  for (const auto& c : engine.commands())
    if (c.name == "updateResponse") return c.args;
  return std::nullopt;
}

// `enabled` is true and the test never calls checkUpdates, so the request must come from the
// window's start alone. The server has to exist before the harness, because the script needs its
// port.
TEST(UpdateHttp, StartUpCheckShowsTheBannerWithPlainNotes) {
  ManifestServer server(ManifestServer::Mode::Manifest);
  WindowHarness h([&](FakeEngine& e) {
    e.reply("updateRequest", updateRequest(server.url(), true));
    e.reply("updateResponse", newerVersion());
  });
  ASSERT_TRUE(waitUntil([&] { return h.window->updateBanner() != nullptr; }, 5000));

  // Header names are case-insensitive, so they are searched in a lowered copy. Method and path are
  // case-sensitive, so the request line is compared as it was sent.
  const QByteArray head = server.request.toLower();
  EXPECT_TRUE(server.request.startsWith("GET /latest.json HTTP/1.1\r\n"));
  EXPECT_TRUE(head.contains("\r\nuser-agent: quorvel/0.4.1\r\n")) << server.request.toStdString();
  EXPECT_TRUE(head.contains("\r\ncache-control: no-cache\r\n")) << server.request.toStdString();
  // A conditional request could be answered 304 without a body, which would leave the engine no
  // manifest to read.
  EXPECT_FALSE(head.contains("if-modified-since") || head.contains("if-none-match"));
  // The body travels to the engine as unparsed text beside the status; the shell does not
  // interpret the manifest.
  EXPECT_EQ(sentResponse(*h.engine), json({{"status", 200}, {"body", R"({"version":"0.5.0"})"}}));

  UpdateBanner* banner = h.window->updateBanner();
  ASSERT_TRUE(banner->notesButton());
  banner->showNotes();
  ASSERT_TRUE(banner->notesPopover());
  EXPECT_EQ(banner->notesPopover()->size(), QSize(420, 300));
  QLabel* notes = nullptr;
  // The popover may hold other labels, so the notes are found by their exact text, tags included.
  for (QLabel* label : banner->notesPopover()->findChildren<QLabel*>())
    if (label->text() == "<b>Faster</b> & <i>safer</i>") notes = label;
  ASSERT_TRUE(notes);
  // Matching text is not enough: QLabel's default format detects markup and would render these
  // tags.
  EXPECT_EQ(notes->textFormat(), Qt::PlainText);
  banner->notesPopover()->close();

  // "Later" has to clear the update held by the core as well as remove the banner.
  banner->laterButton()->click();
  settle();
  EXPECT_FALSE(h.core->update());
  EXPECT_EQ(h.window->updateBanner(), nullptr);
}

// A 404 is still an answer, so its status and body reach the engine, whose message goes to the
// caller. Compare the failures below, which arrive as status 0 with an empty body.
TEST(UpdateHttp, NotFoundIsPassedOnAndShowsNoBanner) {
  ManifestServer server(ManifestServer::Mode::NotFound);
  WindowHarness h([&](FakeEngine& e) {
    e.reply("updateRequest", updateRequest(server.url(), false));  // no automatic check
    e.reply("updateResponse", {{"available", false}, {"message", "Could not check for updates."}});
  });
  std::optional<QString> message;
  h.core->checkUpdates(true, [&](const QString& m) { message = m; });
  ASSERT_TRUE(waitUntil([&] { return message.has_value(); }, 5000));
  EXPECT_EQ(*message, "Could not check for updates.");
  EXPECT_EQ(sentResponse(*h.engine), json({{"status", 404}, {"body", "missing"}}));
  EXPECT_EQ(h.window->updateBanner(), nullptr);
}

TEST(UpdateHttp, SilentOrOversizedServersCountAsFailures) {
  for (auto mode : {ManifestServer::Mode::Silent, ManifestServer::Mode::Huge}) {
    ManifestServer server(mode);
    Harness h([&](FakeEngine& e) { e.reply("updateRequest", updateRequest(server.url(), false)); });
    // The short limit is set before the check starts and stays far below the 10 s wait, so the
    // Silent case ends by the client's timeout and not by the test's.
    h.core->http().setTimeout(400);
    std::optional<QString> message;
    h.core->checkUpdates(true, [&](const QString& m) { message = m; });
    ASSERT_TRUE(waitUntil([&] { return message.has_value(); }, 10000));
    // Nothing of a partly received body may be passed on: both cases give the same empty result,
    // and the callback still runs.
    EXPECT_EQ(sentResponse(*h.engine), json({{"status", 0}, {"body", ""}}));
    EXPECT_FALSE(h.core->update());
  }
}

// A language change reads the last check's answer again: the Settings screen's update line and
// the banner speak the new language at once, not only after the next check.
TEST(UpdateHttp, ALanguageChangeReadsTheLastAnswerAgain) {
  ManifestServer server(ManifestServer::Mode::Manifest);
  json russian = newerVersion();
  russian["message"] = "Доступна новая версия 0.5.0";
  russian["notes"] = "Быстрее";
  // With 0.5.0 in place of %1 the template gives the same sentence as the engine's message, so one
  // expected text serves both the Settings line and the banner.
  const json russianTexts = {{"language", "ru"},
                             {"texts", {{"upd_available", "Доступна новая версия %1"}, {"upd_later", "Позже"}}}};
  WindowHarness h([&](FakeEngine& e) {
    e.reply("updateRequest", updateRequest(server.url(), false));
    e.reply("updateResponse", newerVersion());
    e.reply("texts", {{"language", "en"},
                      {"texts", {{"upd_available", "A new version %1 is available"}, {"upd_later", "Later"}}}});
    // These replies take over once setSettings has been sent, so the check below is answered in
    // English and the language change in Russian.
    e.replyAfter("setSettings", "updateResponse", russian);
    e.replyAfter("setSettings", "texts", russianTexts);
  });
  h.ui.setScreen(Screen::Settings);
  h.window->show();
  auto* settings = qobject_cast<SettingsView*>(h.window->screenWidget(Screen::Settings));
  settings->checkForUpdates();
  ASSERT_TRUE(waitUntil([&] { return settings->updateText() == "A new version 0.5.0 is available"; }, 5000));
  ASSERT_TRUE(h.window->updateBanner());
  // Collects label and button texts from the banner the window holds at the moment of the call,
  // since a language change may replace it. It dereferences that banner, hence the ASSERT before
  // each round of use.
  const auto bannerTexts = [&] {
    QStringList texts;
    for (QLabel* label : h.window->updateBanner()->findChildren<QLabel*>()) texts << label->text();
    for (QAbstractButton* button : h.window->updateBanner()->findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
  };
  EXPECT_TRUE(bannerTexts().contains("A new version 0.5.0 is available"));

  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  settle();
  EXPECT_EQ(settings->updateText(), "Доступна новая версия 0.5.0");
  ASSERT_TRUE(h.window->updateBanner());
  EXPECT_TRUE(bannerTexts().contains("Доступна новая версия 0.5.0")) << bannerTexts().join(" | ").toStdString();
  EXPECT_TRUE(bannerTexts().contains("Позже"));
  // The stored update is renewed too, not only the words on screen.
  EXPECT_EQ(h.core->update()->notes, "Быстрее");
}

// A check's line and an action's status belong to one visit of the screen: choosing it again
// starts it empty, and a check that answers after the user left shows nothing.
TEST(UpdateHttp, TheSettingsScreenStartsEmptyEachTimeItIsChosen) {
  ManifestServer server(ManifestServer::Mode::Manifest);
  WindowHarness h([&](FakeEngine& e) {
    e.reply("updateRequest", updateRequest(server.url(), false));
    e.reply("updateResponse", newerVersion());
  });
  h.window->show();
  h.ui.setScreen(Screen::Settings);
  auto* settings = qobject_cast<SettingsView*>(h.window->screenWidget(Screen::Settings));
  // Fills both lines, the action's status and the check's progress, so the return to the screen
  // has something to clear in each.
  settings->resetAll();
  settings->checkForUpdates();  // still under way when the user leaves
  EXPECT_EQ(settings->status(), "set_reset_done");
  EXPECT_EQ(settings->updateText(), "upd_working");

  h.ui.setScreen(Screen::Sources);
  h.ui.setScreen(Screen::Settings);
  settle();
  EXPECT_EQ(settings->status(), "");
  EXPECT_EQ(settings->updateText(), "");
  // The accessors could be empty while a label still shows the old words, so the visible labels
  // are checked as well.
  for (ElidedLabel* line : settings->findChildren<ElidedLabel*>())
    EXPECT_FALSE(line->isVisible() && (line->text() == "set_reset_done" || line->text() == "upd_working"));
  // The update reaching the core proves that the late answer has arrived. Without this wait an
  // empty line could simply mean that it was still on its way.
  ASSERT_TRUE(waitUntil([&] { return h.core->update().has_value(); }, 5000));
  settle();
  EXPECT_EQ(settings->updateText(), "") << "the answer belonged to the earlier visit";
}

TEST(UpdateHttp, NoUsableAddressMakesNoRequest) {
  // No address, an address that does not parse, and one that is a number instead of a string.
  for (const json& request : {json::object(), json({{"url", "not a url at all ::"}, {"enabled", true}}),
                              json({{"url", 5}, {"enabled", true}})}) {
    Harness h([&](FakeEngine& e) { e.reply("updateRequest", request); });
    std::optional<QString> message;
    h.core->checkUpdates(true, [&](const QString& m) { message = m; });
    // There is no wait before this line: without a request the callback must run inside
    // checkUpdates, here with an empty message.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "");
    EXPECT_FALSE(sentResponse(*h.engine));
  }
}

}  // namespace
}  // namespace qvl::shell::test
