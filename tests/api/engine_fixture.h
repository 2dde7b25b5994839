#pragma once

// A live engine in a fresh temporary data folder, driven through the C interface, with a listener
// that records every event and the thread it came on.

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "support/test_paths.h"

namespace qvl::test {

struct RecordedEvent {
  int event = -1;
  int ok = 0;
  std::string text;
  int index = -1;
  std::thread::id thread;
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app = qvl_app_create(dir.path().c_str(), nullptr);
    ASSERT_NE(app, nullptr);
    qvl_app_set_listener(app, &EngineFixture::record, this);
  }
  void TearDown() override { qvl_app_destroy(app); }

  // The reply text exactly as the C interface returns it.
  std::string raw(const char* name, const char* args = nullptr) {
    char* reply = qvl_app_command(app, name, args);
    EXPECT_NE(reply, nullptr);
    std::string text = reply ? reply : "";
    qvl_free(reply);
    return text;
  }
  nlohmann::json call(const char* name, const nlohmann::json& args = nlohmann::json::object()) {
    return nlohmann::json::parse(raw(name, args.dump().c_str()));
  }

  std::vector<RecordedEvent> takeEvents() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  std::vector<int> takeCodes() {
    std::vector<int> codes;
    for (const RecordedEvent& e : takeEvents()) codes.push_back(e.event);
    return codes;
  }

  static void record(void* user, int event, int ok, const char* text, int index) {
    auto* self = static_cast<EngineFixture*>(user);
    std::lock_guard lock(self->mutex_);
    self->events_.push_back({event, ok, text, index, std::this_thread::get_id()});
  }

  TempDir dir;
  qvl_app* app = nullptr;

 private:
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace qvl::test
