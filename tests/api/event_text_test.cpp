// Event texts that carry names read from disk reach the listener as UTF-8, with U+FFFD in place
// of each invalid sequence, as replies do. Such names are found on disk: the arguments, being JSON
// text, cannot carry them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_fixture.h"
#include "foundation/utf8.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api_event_text = EngineFixture;

constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST_F(api_event_text, NamesThatAreNotUtf8ArriveRepaired) {
  const fs::path shoot = dir.path() / "Shoot", sounds = dir.path() / "Sounds", recorder = dir.path() / "Rec";
  fs::create_directories(shoot / "CAM_\xe9t\xe9");
  fs::copy_file(fixture("api_camera.mov"), shoot / "CAM_\xe9t\xe9" / "C0001.MOV");
  fs::create_directories(sounds / "Sound\xff");
  fs::copy_file(fixture("api_series/ZOOM0001_Tr1.WAV"), sounds / "Sound\xff" / "take.wav");
  fs::create_directories(recorder);
  std::ofstream(recorder / "ZOOM\xff\xfe.WAV", std::ios::binary) << std::string(1700, 'Z');

  const auto add = [this](const char* kind, const fs::path& path) {
    call("addPaths", {{"kind", kind}, {"paths", json::array({path.string()})}});
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    int event;  // the event whose text names the file
  };
  const std::vector<Case> cases = {
      {"a video folder asked for as a recorder", [&] { add("recorder", shoot); }, QVL_EVENT_MESSAGE},
      {"the same folder again", [&] { add("camera", shoot); }, QVL_EVENT_MESSAGE},
      {"a sound folder asked for as a camera", [&] { add("camera", sounds); }, QVL_EVENT_MESSAGE},
      {"a run whose recorder file cannot be read",
       [&] {
         call("clearDevices");
         add("camera", shoot);
         add("recorder", recorder);
         takeEvents();
         EXPECT_EQ(call("start")["ok"], true);
       },
       QVL_EVENT_FINISHED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    takeEvents();
    c.act();
    // Up to the event that tells; a run raises its end on the worker thread.
    std::vector<RecordedEvent> events;
    const auto told = [&] {
      for (const RecordedEvent& e : events)
        if (e.event == c.event) return true;
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!told() && std::chrono::steady_clock::now() < deadline) {
      for (RecordedEvent& e : takeEvents()) events.push_back(std::move(e));
      if (!told()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool named = false;
    for (const RecordedEvent& e : events) {
      EXPECT_TRUE(isValidUtf8(e.text)) << e.event << ": " << e.text;
      named = named || (e.event == c.event && e.text.find(kReplacement) != std::string::npos);
    }
    EXPECT_TRUE(named);
  }
}

}  // namespace
}  // namespace qvl::test
