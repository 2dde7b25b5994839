// Destroying the engine from inside its own listener, on each thread that raises events: the
// caller's thread inside a command, a run's worker and the autosave writer. The call returns, the
// listener hears nothing more, the process neither aborts nor hangs, and the engine really stops:
// its threads end and the data folder is free again. Runs under AddressSanitizer and, in the
// threads stage, under ThreadSanitizer.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/engine_handle.h"
#include "api/quorvel.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "foundation/folder_lock.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kPatience = 60s;  // only a hang waits this long

enum class Raiser { caller, worker, writer };

// How the engine is brought to the moment of the case, before the listener is armed.
enum class Setup {
  devices,    // a camera and a recorder, no results
  results,    // the same after a finished run
  noAutoSave  // results, and the autosave's place taken by a folder, so its writes fail
};

struct Case {
  const char* name;
  Raiser raiser;
  int event;
  Setup setup;
  const char* command;  // sent on the test's thread once the listener is armed
  const char* args;
};

const Case kCases[] = {
    {"caller_rowChanged_nudgeClip", Raiser::caller, QVL_EVENT_ROW_CHANGED, Setup::results, "nudgeClip",
     R"({"row":0,"seconds":1.5})"},
    {"caller_message_addPaths", Raiser::caller, QVL_EVENT_MESSAGE, Setup::devices, "addPaths",
     R"({"kind":"camera","paths":["/nonexistent/qvl/C0009.MP4","/nonexistent/qvl/C0010.MP4"]})"},
    {"caller_devicesChanged_renameDevice", Raiser::caller, QVL_EVENT_DEVICES_CHANGED, Setup::results, "renameDevice",
     R"({"index":0,"label":"CamZ"})"},
    {"caller_stateChanged_start", Raiser::caller, QVL_EVENT_STATE_CHANGED, Setup::devices, "start", "{}"},
    {"worker_progress", Raiser::worker, QVL_EVENT_PROGRESS, Setup::devices, "start", "{}"},
    {"worker_stateChanged", Raiser::worker, QVL_EVENT_STATE_CHANGED, Setup::devices, "start", "{}"},
    {"worker_sessionSaved", Raiser::worker, QVL_EVENT_SESSION_SAVED, Setup::devices, "start", "{}"},
    {"worker_finished", Raiser::worker, QVL_EVENT_FINISHED, Setup::devices, "start", "{}"},
    {"writer_sessionSaved", Raiser::writer, QVL_EVENT_SESSION_SAVED, Setup::noAutoSave, "nudgeClip",
     R"({"row":0,"seconds":2})"},
    {"writer_message", Raiser::writer, QVL_EVENT_MESSAGE, Setup::noAutoSave, "nudgeClip", R"({"row":1,"seconds":2})"},
};

// Names a case in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The listener's side: it destroys the engine on the case's event from the case's thread, and
// counts every event that reaches it once that destroy has returned.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  qvl_app* app = nullptr;
  std::thread::id caller;
  bool armed = false;
  Raiser raiser = Raiser::caller;
  int event = -1;
  bool destroyed = false;
  int late = 0;
  int finished = 0;

  bool waitUntil(const auto& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, done);
  }
};

void listen(void* user, int event, int, const char*, int) {
  auto* watch = static_cast<Watch*>(user);
  std::unique_lock lock(watch->mutex);
  if (watch->destroyed) {
    ++watch->late;
    return;
  }
  watch->finished += event == QVL_EVENT_FINISHED;
  const bool onCaller = std::this_thread::get_id() == watch->caller;
  const bool hit = watch->armed && event == watch->event && onCaller == (watch->raiser == Raiser::caller);
  if (!hit) {
    watch->changed.notify_all();
    return;
  }
  watch->armed = false;
  qvl_app* app = watch->app;
  lock.unlock();
  qvl_app_destroy(app);
  lock.lock();
  watch->destroyed = true;
  watch->changed.notify_all();
}

std::string command(qvl_app* app, const char* name, const char* args) {
  char* reply = qvl_app_command(app, name, args);
  std::string text = reply ? reply : "";
  qvl_free(reply);
  return text;
}

// The kernel's own count: a listing of /proc/self/task can miss a thread while others end.
size_t threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  ADD_FAILURE() << "no thread count in /proc/self/status";
  return 0;
}

// True once the process has no more threads than `baseline`; false after the patience.
bool threadsEndTo(size_t baseline) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (threadCount() > baseline) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class DestroyFromListenerTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // A sanitizer may start a thread of its own at the first thread made: make it now, so that the
    // count of threads before the engine is the count once it has gone.
    std::thread([] {}).join();
    baseline = threadCount();
    folder =
        fs::temp_directory_path() / ("qvl-destroy-" + std::string(GetParam().name) + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  size_t baseline = 0;
  fs::path folder;
  // The runs' fakes are read by the engine's threads up to the end of the thread that stops the
  // engine, which nobody joins: they are never freed, not even at the process's exit.
  FakeRuns& fakes = keptFakes().emplace_back();

 private:
  static std::deque<FakeRuns>& keptFakes() {
    static auto* kept = new std::deque<FakeRuns>;
    return *kept;
  }
};

TEST_P(DestroyFromListenerTest, TheEngineStopsAndTheListenerHearsNoMore) {
  const Case& c = GetParam();
  fakes.pause = 200us;  // a run long enough to report on the way
  auto core = std::make_unique<appcore::AppCore>(folder / "data", fs::path(), fakes.services());
  {
    CoreLock lock(*core);
    core->devices.addDevice(true, {"/media/CamA/C0001.MP4", "/media/CamA/C0002.MP4"}, "/media/CamA");
    core->devices.addDevice(false, {"/media/Rec/ZOOM0001.WAV"}, "/media/Rec");
  }
  const fs::path autoSave = core->settings.autoSavePath();
  const fs::path lockFile = core->settings.lockFile();

  Watch watch;
  watch.caller = std::this_thread::get_id();
  watch.raiser = c.raiser;
  watch.event = c.event;
  qvl_app* app = api::adoptCore(std::move(core));
  watch.app = app;
  qvl_app_set_listener(app, listen, &watch);

  if (c.setup != Setup::devices) {
    ASSERT_EQ(command(app, "start", "{}"), R"({"ok":true,"started":true})");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.finished == 1; }));
    ASSERT_TRUE(threadsEndTo(baseline)) << "the first run's worker never ended";
  }
  if (c.setup == Setup::noAutoSave) {
    fs::remove(autoSave);
    fs::create_directories(autoSave / "taken");
  }
  {
    std::lock_guard lock(watch.mutex);
    watch.armed = true;
  }

  const std::string reply = command(app, c.command, c.args);
  EXPECT_EQ(json::parse(reply)["ok"], true) << reply;
  if (c.raiser == Raiser::caller) {
    // Carried out before the command returned.
    std::lock_guard lock(watch.mutex);
    EXPECT_TRUE(watch.destroyed);
  }
  ASSERT_TRUE(watch.waitUntil([&] { return watch.destroyed; })) << "the event never came";
  EXPECT_TRUE(threadsEndTo(baseline)) << "the engine's threads never ended";
  // The engine let go of its data folder: it was stopped and freed, not left behind.
  EXPECT_EQ(FolderLock(lockFile).state(), FolderLock::State::held);
  std::lock_guard lock(watch.mutex);
  EXPECT_EQ(watch.late, 0);
}

INSTANTIATE_TEST_SUITE_P(EachThread, DestroyFromListenerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvl::test
