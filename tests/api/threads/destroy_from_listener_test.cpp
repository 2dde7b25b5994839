// Destroying the engine from inside its own listener, on each thread that raises events: the
// caller's thread inside a command, a run's worker and the autosave writer. The call returns, the
// listener hears nothing more, the process neither aborts nor hangs, and the engine really stops:
// its threads end and the data folder is free again; and a process that returns from main as soon
// as that destroy has returned exits cleanly. Runs under AddressSanitizer and, in the
// threads stage, under ThreadSanitizer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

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

// Never freed, not even at the process's exit: the engine's threads read the runs' fakes up to the
// end of the thread that stops the engine, which nobody joins.
FakeRuns& keptFakes() {
  static auto* kept = new std::deque<FakeRuns>;
  return kept->emplace_back();
}

// An engine on `folder` brought to a case's moment, its listener armed; no app when it could not
// be brought there, and `failure` says why.
struct Scene {
  qvl_app* app = nullptr;
  fs::path lockFile;
  std::string failure;
};

Scene armedEngine(const Case& c, const fs::path& folder, size_t baseline, FakeRuns& fakes, Watch& watch) {
  Scene scene;
  fakes.pause = 200us;  // a run long enough to report on the way
  auto core = std::make_unique<appcore::AppCore>(folder / "data", fs::path(), fakes.services());
  {
    CoreLock lock(*core);
    core->devices.addDevice(true, {"/media/CamA/C0001.MP4", "/media/CamA/C0002.MP4"}, "/media/CamA");
    core->devices.addDevice(false, {"/media/Rec/ZOOM0001.WAV"}, "/media/Rec");
  }
  const fs::path autoSave = core->settings.autoSavePath();
  scene.lockFile = core->settings.lockFile();

  watch.caller = std::this_thread::get_id();
  watch.raiser = c.raiser;
  watch.event = c.event;
  qvl_app* app = api::adoptCore(std::move(core));
  watch.app = app;
  qvl_app_set_listener(app, listen, &watch);

  if (c.setup != Setup::devices) {
    if (const std::string reply = command(app, "start", "{}"); reply != R"({"ok":true,"started":true})") {
      scene.failure = "the first run did not start: " + reply;
      return scene;
    }
    if (!watch.waitUntil([&] { return watch.finished == 1; })) {
      scene.failure = "the first run never finished";
      return scene;
    }
    if (!threadsEndTo(baseline)) {
      scene.failure = "the first run's worker never ended";
      return scene;
    }
  }
  if (c.setup == Setup::noAutoSave) {
    fs::remove(autoSave);
    fs::create_directories(autoSave / "taken");
  }
  {
    std::lock_guard lock(watch.mutex);
    watch.armed = true;
  }
  scene.app = app;
  return scene;
}

// A sanitizer may start a thread of its own at the first thread made: make it now, so that the
// count of threads before the engine is the count once it has gone.
size_t threadsBeforeTheEngine() {
  std::thread([] {}).join();
  return threadCount();
}

class DestroyFromListenerTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    baseline = threadsBeforeTheEngine();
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
  FakeRuns& fakes = keptFakes();
};

TEST_P(DestroyFromListenerTest, TheEngineStopsAndTheListenerHearsNoMore) {
  const Case& c = GetParam();
  Watch watch;
  const Scene scene = armedEngine(c, folder, baseline, fakes, watch);
  ASSERT_TRUE(scene.app) << scene.failure;

  const std::string reply = command(scene.app, c.command, c.args);
  EXPECT_EQ(json::parse(reply)["ok"], true) << reply;
  if (c.raiser == Raiser::caller) {
    // Carried out before the command returned.
    std::lock_guard lock(watch.mutex);
    EXPECT_TRUE(watch.destroyed);
  }
  ASSERT_TRUE(watch.waitUntil([&] { return watch.destroyed; })) << "the event never came";
  EXPECT_TRUE(threadsEndTo(baseline)) << "the engine's threads never ended";
  // The engine let go of its data folder: it was stopped and freed, not left behind.
  EXPECT_EQ(FolderLock(scene.lockFile).state(), FolderLock::State::held);
  std::lock_guard lock(watch.mutex);
  EXPECT_EQ(watch.late, 0);
}

INSTANTIATE_TEST_SUITE_P(EachThread, DestroyFromListenerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Makes this program a front end that destroys the engine from the listener as a case does, then
// returns from main as soon as that destroy has returned.
constexpr std::string_view kFrontEndFlag = "--destroy-then-exit";
constexpr int kExits = 8;  // processes per case
// What the sanitizers and the runtime print when something went wrong on the way out.
constexpr const char* kReports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                                    "runtime error:", "terminate called"};

int destroyThenExit(std::string_view name, const fs::path& folder) {
  const auto c = std::find_if(std::begin(kCases), std::end(kCases), [&](const Case& k) { return name == k.name; });
  if (c == std::end(kCases)) return 2;
  static Watch watch;  // the listener's context lives as long as the process, as a front end's does
  const Scene scene = armedEngine(*c, folder, threadsBeforeTheEngine(), keptFakes(), watch);
  if (!scene.app) {
    std::fprintf(stderr, "%s\n", scene.failure.c_str());
    return 3;
  }
  command(scene.app, c->command, c->args);
  return watch.waitUntil([&] { return watch.destroyed; }) ? 0 : 4;
}

// Starts this program as the front end of the case named, on `folder`, its standard error going
// to `errors`; -1 when it could not be started.
pid_t startFrontEnd(const char* name, const fs::path& folder, const fs::path& errors) {
  const std::string program = fs::read_symlink("/proc/self/exe");
  const std::string flag(kFrontEndFlag);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()), const_cast<char*>(name),
                  const_cast<char*>(folder.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

int statusOf(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

std::string textOf(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Destroyed in the middle of a run, the engine stops its run's threads; at a run's end, it writes
// the run's autosave.
std::vector<Case> exitCases() {
  std::vector<Case> cases;
  std::copy_if(std::begin(kCases), std::end(kCases), std::back_inserter(cases), [](const Case& c) {
    return c.name == std::string_view("worker_progress") || c.name == std::string_view("worker_stateChanged");
  });
  return cases;
}

// Whatever the engine was writing when the process ended, left half done.
std::vector<fs::path> temporaryFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".quorvel-tmp-") != std::string::npos) found.push_back(entry.path());
  return found;
}

// Processes that return from main as soon as the engine's destroy from a listener on one of its
// own threads has returned: exit waits for the engine to stop, which neither runs on into the
// process's teardown nor is cut short by it.
class ExitAfterDestroyTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExitAfterDestroyTest, TheProcessExitsCleanly) {
  const Case& c = GetParam();
  const fs::path folder =
      fs::temp_directory_path() / ("qvl-exit-" + std::string(c.name) + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // All at once: what is compared is each process's own end.
  std::vector<pid_t> children;
  for (int run = 0; run < kExits; ++run) {
    fs::create_directories(folder / std::to_string(run));
    children.push_back(startFrontEnd(c.name, folder / std::to_string(run), folder / (std::to_string(run) + ".err")));
  }
  for (int run = 0; run < kExits; ++run) {
    SCOPED_TRACE("process " + std::to_string(run));
    ASSERT_GT(children[run], 0) << "not started";
    const int status = statusOf(children[run]);
    const std::string errors = textOf(folder / (std::to_string(run) + ".err"));
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n"
                                   << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    for (const char* report : kReports) EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    EXPECT_EQ(temporaryFiles(folder / std::to_string(run)), std::vector<fs::path>());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(OnTheWorker, ExitAfterDestroyTest, ::testing::ValuesIn(exitCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvl::test

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == qvl::test::kFrontEndFlag) return qvl::test::destroyThenExit(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
