// Destroying the engine while a run is under way: the call returns, "exit" is logged, and the
// listener hears nothing once it has returned. Built with ThreadSanitizer in the threads stage.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "support/test_paths.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;

// The listener may be called off the test's thread, so the flag and both counters are atomic.
struct Watch {
  std::atomic<bool> destroyed{false};
  std::atomic<int> lateEvents{0};
  std::atomic<int> events{0};
};

void listen(void* user, int, int, const char*, int) {
  auto* watch = static_cast<Watch*>(user);
  watch->events.fetch_add(1);
  // A late event raises both counters, so events stays the total.
  if (watch->destroyed.load()) watch->lateEvents.fetch_add(1);
}

std::string command(qvl_app* app, const char* name, const nlohmann::json& args) {
  char* reply = qvl_app_command(app, name, args.dump().c_str());
  std::string text = reply ? reply : "";
  // The text is copied before the reply is freed. A null reply becomes an empty string, which
  // json::parse in the test would reject.
  qvl_free(reply);
  return text;
}

TEST(api_destroy_tsan, DestroyDuringARunStopsItAndSilencesTheListener) {
  TempDir dir;
  Watch watch;
  qvl_app* app = qvl_app_create(dir.path().c_str(), nullptr);
  ASSERT_NE(app, nullptr);
  qvl_app_set_listener(app, listen, &watch);
  command(app, "addPaths",
          {{"kind", "camera"}, {"paths", nlohmann::json::array({fixture("api_camera.mov").string()})}});
  command(app, "addPaths",
          {{"kind", "recorder"}, {"paths", nlohmann::json::array({fixture("api_speech_noise.wav").string()})}});
  EXPECT_EQ(nlohmann::json::parse(command(app, "snapshot", nlohmann::json::object()))["canStart"], true);
  EXPECT_EQ(command(app, "start", nlohmann::json::object()), R"({"ok":true,"started":true})");

  // Nothing waits between "start" and this call, so that the run is still under way when the
  // engine goes.
  qvl_app_destroy(app);
  // Raised after the destroy has returned: events sent while it is still stopping the run are
  // allowed and must not count as late.
  watch.destroyed.store(true);
  // Without at least one event, a lateEvents of zero would prove nothing about the listener.
  EXPECT_GT(watch.events.load(), 0);
  EXPECT_EQ(watch.lateEvents.load(), 0);

  std::ifstream log(dir.path() / "logs" / "quorvel.log");
  const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.rfind("app: exit\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qvl::test
