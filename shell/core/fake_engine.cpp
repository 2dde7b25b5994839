/*
 * Plays a scripted engine inside the process: commands are logged and answered with a canned reply
 * or a built-in one, while events reach the listener from threads started here. One mutex guards
 * the settings, replies, scripts, command log, listener and thread list. It is not held while the
 * listener runs, so a listener may send commands of its own. A script or a delayed reply has to be
 * in place before the command that sets it off, and is used up by it. Threads stay in the list
 * until settle or joinThreads waits for them.
 */
#include "fake_engine.h"

#include <future>

namespace qvl::shell {

using nlohmann::json;

FakeEngine::FakeEngine() : settings_(settingsReply()) {}

// The threads use the members through this, and destroying a std::thread that was not joined ends
// the process.
FakeEngine::~FakeEngine() { joinThreads(); }

void FakeEngine::reply(const std::string& name, json object) {
  if (name == "settings") {
    // The settings are state: "setSettings" changes them and "texts" follows their language.
    const std::lock_guard lock(mutex_);
    // Replaces the whole object, so keys left out here are gone, and setSettings then ignores
    // them.
    settings_ = std::move(object);
    return;
  }
  // Overwrites any "ok" in the object. A failed, malformed or null reply has to go through
  // replyText. That call takes the lock itself, so none is held here.
  object["ok"] = true;
  replyText(name, object.dump());
}

// None makes command return none, the way a null reply shows. A canned reply is not used up: it
// answers every later command of that name until it is replaced.
void FakeEngine::replyText(const std::string& name, std::optional<std::string> text) {
  const std::lock_guard lock(mutex_);
  replies_[name] = std::move(text);
}

// The reply waits until the trigger command arrives and then replaces the one for name. Several
// may wait for one trigger; they are applied in the order added, so the last one for a name wins.
// Unlike in reply, "settings" is stored as canned text here and leaves settings_ alone.
void FakeEngine::replyAfter(const std::string& trigger, const std::string& name, json object) {
  object["ok"] = true;
  const std::lock_guard lock(mutex_);
  later_[trigger].emplace_back(name, object.dump());
}

// One script is held per command name, so a second call before that command replaces the first.
void FakeEngine::raiseOn(const std::string& name, std::vector<Event> during, std::vector<Event> after) {
  const std::lock_guard lock(mutex_);
  scripts_[name] = {std::move(during), std::move(after)};
}

// Returns at once. The events of one call keep their order, but those of two calls run on separate
// threads and may interleave. Use settle to wait for them.
void FakeEngine::raise(std::vector<Event> events) {
  const std::lock_guard lock(mutex_);
  threads_.emplace_back([this, events = std::move(events)] {
    for (const Event& e : events) emitEvent(e);
  });
}

// The thread ends only once stopping_ is set, which joinThreads does and settle does not, so
// settle must not be called while it runs: its join would never return.
void FakeEngine::raiseContinuously(Event event) {
  const std::lock_guard lock(mutex_);
  threads_.emplace_back([this, event = std::move(event)] {
    for (;;) {
      {
        // The inner scope gives the lock back before emitEvent, which takes it again.
        const std::lock_guard inner(mutex_);
        if (stopping_) return;
      }
      emitEvent(event);
      std::this_thread::yield();
    }
  });
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on sending
// commands.
std::vector<FakeEngine::Command> FakeEngine::commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::string> FakeEngine::commandNames() const {
  std::vector<std::string> names;
  // commands() does the locking, and the loop runs over its copy.
  for (const Command& c : commands()) names.push_back(c.name);
  return names;
}

void FakeEngine::clearCommands() {
  const std::lock_guard lock(mutex_);
  commands_.clear();
}

bool FakeEngine::create(const std::string& dataDir, const std::optional<std::string>& docsDir) {
  // Noted before the outcome is decided, so the folders can be checked after a failed creation as
  // well.
  createdData = dataDir;
  createdDocs = docsDir;
  return !failCreate;
}

void FakeEngine::destroy() { joinThreads(); }

void FakeEngine::setListener(qvl_listener callback, void* user) {
  // Callback and user change together under the lock, so emitEvent never pairs one listener with
  // the other's pointer.
  const std::lock_guard lock(mutex_);
  listener_ = callback;
  user_ = user;
}

void FakeEngine::emitEvent(const Event& event) {
  // The pair is copied under the lock and called without it, since a listener that sends a command
  // needs the lock itself. The text pointer is good only as long as the event exists, so a
  // listener that wants to keep the text has to copy it.
  qvl_listener listener;
  void* user;
  {
    const std::lock_guard lock(mutex_);
    listener = listener_;
    user = user_;
  }
  if (listener) listener(user, event.code, event.ok ? 1 : 0, event.text.c_str(), event.index);
}

std::optional<std::string> FakeEngine::command(const std::string& name, const std::string& argsJson) {
  // With exceptions switched off, malformed text gives a discarded value instead of a throw. The
  // command is logged all the same.
  json args = json::parse(argsJson, nullptr, false);
  std::optional<Script> script;
  // Two levels: the outer one tells whether a reply was set for this name, the inner one whether
  // that reply is null.
  std::optional<std::optional<std::string>> canned;
  {
    const std::lock_guard lock(mutex_);
    // Logged before any scripted event is raised, so a listener already finds the command in the
    // log.
    commands_.push_back({name, args});
    if (const auto it = later_.find(name); it != later_.end()) {
      // Runs before replies_ is read below, so a delayed reply whose name equals its trigger
      // already answers this very command.
      for (auto& [replaced, text] : it->second) replies_[replaced] = std::move(text);
      later_.erase(it);
    }
    if (const auto it = scripts_.find(name); it != scripts_.end()) {
      // Taken out and erased, so the next command of this name raises nothing unless it is
      // scripted again.
      script = std::move(it->second);
      scripts_.erase(it);
    }
    if (const auto it = replies_.find(name); it != replies_.end()) canned = it->second;
  }

  std::shared_ptr<std::promise<void>> returned;
  if (script) {
    // Two promises order the script around the reply: raisedDuring holds this call until the first
    // events are delivered, and returned holds the later events until the reply is ready.
    auto raisedDuring = std::make_shared<std::promise<void>>();
    returned = std::make_shared<std::promise<void>>();
    auto done = raisedDuring->get_future();
    {
      const std::lock_guard lock(mutex_);
      threads_.emplace_back(
          [this, script = std::move(*script), raisedDuring, after = returned->get_future()]() mutable {
            for (const Event& e : script.during) emitEvent(e);
            raisedDuring->set_value();
            after.wait();
            for (const Event& e : script.after) emitEvent(e);
          });
    }
    // Waits without the lock, as the listener may be sending commands from the event thread. A
    // listener that waits for the calling thread here would block both.
    done.wait();
  }

  // The canned text was picked before the events, so replacing it from a listener comes too late
  // for this call. The built-in reply is made now and does show settings changed meanwhile.
  std::optional<std::string> reply = canned ? *canned : builtInReply(name, args);
  // Released just before the return, so the later events may reach the listener slightly ahead of
  // the caller's own handling of the reply.
  if (returned) returned->set_value();
  return reply;
}

std::optional<std::string> FakeEngine::builtInReply(const std::string& name, const json& args) {
  const std::lock_guard lock(mutex_);
  json reply = json::object();
  if (name == "settings") {
    reply = settings_;
  } else if (name == "setSettings" && args.is_object()) {
    // Only keys that settings_ already has are changed; unknown ones are passed over without an
    // error.
    for (const auto& [key, value] : args.items())
      if (settings_.contains(key)) settings_[key] = value;
  } else if (name == "texts") {
    // The language comes from the current settings, so a setSettings with "ru" changes the next
    // texts reply.
    reply = textsReply(settings_.value("language", "en"));
  } else if (name == "snapshot") {
    reply = snapshotReply();
  } else if (name == "rows") {
    reply = {{"rows", json::array()}};
  } else if (name == "updateRequest") {
    reply = {{"url", ""}, {"current", "0.4.1"}, {"enabled", false}};
  }
  // Commands without a branch of their own, setSettings among them, get just {"ok":true}.
  reply["ok"] = true;
  return reply.dump();
}

void FakeEngine::settle() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    // The list is emptied under the lock but joined without it: the threads need the lock to raise
    // their events, and joining while holding it would never end. Threads started meanwhile stay
    // in the list for the next call.
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

void FakeEngine::joinThreads() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock that raiseContinuously reads it with, and before the joins, or an endless
    // thread would never finish. A second call finds an empty list, so destroy followed by the
    // destructor works.
    stopping_ = true;
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

json FakeEngine::snapshotReply(const std::string& state, int devices) {
  json list = json::array();
  for (int i = 0; i < devices; ++i) {
    // The last device is the recorder unless it is the only one: three devices give V1, V2 and A3,
    // a single one gives V1. The number is the place in the list, not a count per kind.
    const bool camera = i + 1 < devices || devices == 1;
    list.push_back({{"label", (camera ? "V" : "A") + std::to_string(i + 1)},
                    {"kind", camera ? "camera" : "recorder"},
                    {"fileCount", 3},
                    {"source", "/media/day1/" + std::string(camera ? "cam" : "rec") + std::to_string(i + 1)},
                    {"enabled", true},
                    {"summary", "3 files · /media/day1"}});
  }
  // The flags and counts are worked out from the two arguments and have to agree with the list
  // above. Three devices give cameraCount 2, recorderCount 1 and totalFiles 9; one device gives 1,
  // 0 and 3; none gives zeros.
  return {{"state", state},
          {"busy", state == kStateRunning.latin1()},
          {"hasResult", state == kStateDone.latin1() || state == kStateImported.latin1()},
          {"canStart", devices >= 2},
          {"progress", 0.0},
          {"progressText", ""},
          {"timeText", ""},
          {"recorders", json::array()},
          {"currentRecorder", 0},
          {"counts", {{"total", 0}, {"placed", 0}, {"review", 0}, {"notFound", 0}}},
          {"warnings", json::array()},
          {"sessionName", ""},
          {"frameRate", 25},
          {"parkUnsynced", true},
          {"camerasOnly", false},
          {"title", ""},
          {"named", false},
          {"hasAutoSave", false},
          {"dataFolderInUse", false},
          {"devices", list},
          {"cameraCount", devices > 0 ? std::max(1, devices - 1) : 0},
          {"recorderCount", devices > 1 ? 1 : 0},
          {"totalFiles", 3 * devices}};
}

json FakeEngine::settingsReply(const std::string& language) {
  // These keys also decide what setSettings can change, since it skips keys that are not here.
  return {{"language", language},
          {"soundOnFinish", true},
          {"soundOnClick", true},
          {"notifyOnFinish", true},
          {"threads", 0},
          {"maxThreads", 8},
          {"autoThreads", 7},
          {"positionFormat", "time"},
          {"defaultFps", 25.0},
          {"exportFolder", ""},
          {"exportName", ""},
          {"openAfterExport", "none"},
          {"parkUnsynced", true},
          {"autoSave", true},
          {"checkUpdates", true},
          {"lastExport", "fcpxml"},
          {"cacheDir", "/tmp/cache"},
          {"logDir", "/tmp/logs"},
          {"sessionsDir", "/tmp/sessions"},
          {"cacheBytes", 0},
          {"cacheFiles", 0}};
}

json FakeEngine::textsReply(const std::string& language) {
  // Any language but "ru" gets the English texts, and the reply then names "en" rather than the
  // language asked for.
  const bool ru = language == "ru";
  // Both tables hold the same keys, so a key added to one belongs in the other too. Russian needs
  // three plural forms, as in 1 файл, 3 файла, 5 файлов, and English repeats its plural for few
  // and many.
  const json texts = ru ? json{{"sources", "Источники"},
                               {"results", "Результаты"},
                               {"settings", "Настройки"},
                               {"help", "Справка"},
                               {"menu_file", "Файл"},
                               {"session_new", "Новая сессия…"},
                               {"session_open", "Открыть…"},
                               {"session_save", "Сохранить"},
                               {"session_save_as", "Сохранить как…"},
                               {"syncing", "Синхронизация… %1 %"},
                               {"sync_done", "Синхронизация завершена"},
                               {"xml_loaded", "XML-таймлайн загружен"},
                               {"devices_files", "%1 · %2"},
                               {"device_one", "устройство"},
                               {"device_few", "устройства"},
                               {"device_many", "устройств"},
                               {"file_one", "файл"},
                               {"file_few", "файла"},
                               {"file_many", "файлов"},
                               {"m_cancelled", "Отменено"},
                               {"already_open", "Quorvel уже открыт в другом окне."},
                               {"quit", "Выйти"}}
                        : json{{"sources", "Sources"},
                               {"results", "Results"},
                               {"settings", "Settings"},
                               {"help", "Help"},
                               {"menu_file", "File"},
                               {"session_new", "New session…"},
                               {"session_open", "Open…"},
                               {"session_save", "Save"},
                               {"session_save_as", "Save as…"},
                               {"syncing", "Synchronising… %1 %"},
                               {"sync_done", "Synchronisation finished"},
                               {"xml_loaded", "XML timeline loaded"},
                               {"devices_files", "%1 · %2"},
                               {"device_one", "device"},
                               {"device_few", "devices"},
                               {"device_many", "devices"},
                               {"file_one", "file"},
                               {"file_few", "files"},
                               {"file_many", "files"},
                               {"m_cancelled", "Cancelled"},
                               {"already_open", "Quorvel is already open in another window."},
                               {"quit", "Quit"}};
  return {{"language", ru ? "ru" : "en"}, {"texts", texts}};
}

}  // namespace qvl::shell
