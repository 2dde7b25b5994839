#pragma once

// A scripted stand-in for the engine: canned replies, a record of every command, and events
// raised from threads of its own, as the real engine raises them from its worker. Used by the
// tests and by the screenshot tool.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_api.h"
#include "wire_models.h"

namespace qvl::shell {

class FakeEngine : public EngineApi {
 public:
  struct Event {
    Event(int code, bool ok = true, std::string text = {}, int index = -1)
        : code(code), ok(ok), text(std::move(text)), index(index) {}
    int code;
    bool ok;
    std::string text;
    int index;
  };
  struct Command {
    std::string name;
    nlohmann::json args;
  };

  FakeEngine();
  ~FakeEngine() override;

  // Every later command of that name gets this reply ("ok" true is added). For "settings" it
  // replaces the settings that "setSettings" changes and whose language "texts" follows.
  void reply(const std::string& name, nlohmann::json object);
  // Every later command of that name gets this exact text; none stands for a null reply.
  void replyText(const std::string& name, std::optional<std::string> text);
  // Once a command named `trigger` arrives, later commands named `name` get this reply (the
  // engine's state as that command leaves it).
  void replyAfter(const std::string& trigger, const std::string& name, nlohmann::json object);
  // The next command of that name raises `during` from a thread of the fake's and returns only
  // once they have reached the listener; the same thread raises `after` once it has returned.
  void raiseOn(const std::string& name, std::vector<Event> during, std::vector<Event> after);
  // Raises the events from a thread of the fake's, without waiting.
  void raise(std::vector<Event> events);
  // Raises the event over and over from a thread of the fake's until destroy().
  void raiseContinuously(Event event);
  // Waits until every event raised so far has reached the listener (not for continuous raising).
  void settle();

  std::vector<Command> commands() const;
  std::vector<std::string> commandNames() const;
  void clearCommands();

  bool failCreate = false;
  std::string createdData;
  std::optional<std::string> createdDocs;

  // Replies with every key the engine sends, for a session with the given devices.
  static nlohmann::json snapshotReply(const std::string& state = kStateIdle.latin1(), int devices = 0);
  static nlohmann::json settingsReply(const std::string& language = "en");
  static nlohmann::json textsReply(const std::string& language);

  bool create(const std::string& dataDir, const std::optional<std::string>& docsDir) override;
  void destroy() override;
  void setListener(qvl_listener callback, void* user) override;
  std::optional<std::string> command(const std::string& name, const std::string& argsJson) override;
  std::string version() override { return "0.4.1"; }

 private:
  struct Script {
    std::vector<Event> during;
    std::vector<Event> after;
  };

  void emitEvent(const Event& event);
  std::optional<std::string> builtInReply(const std::string& name, const nlohmann::json& args);
  void joinThreads();

  // Lock order: mutex_ alone; never held while calling the listener or joining.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  qvl_listener listener_ = nullptr;
  void* user_ = nullptr;
  std::map<std::string, std::optional<std::string>> replies_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> later_;  // trigger → (name, reply)
  std::vector<Command> commands_;
  nlohmann::json settings_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qvl::shell
