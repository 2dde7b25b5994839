// "snapshot" and "rows" through the C interface while the engine shows 2,000 rows (an imported
// editor timeline of 2,000 clips): the front end sends both after every event of a run.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 2000;

// Takes a copy and frees the engine's buffer at once. The timings below therefore include one copy
// of the whole reply, as a caller that keeps the text would pay.
std::string command(qvl_app* app, const char* name) {
  char* reply = qvl_app_command(app, name, nullptr);
  std::string text = reply ? reply : "";
  qvl_free(reply);
  return text;
}

// One engine for the process, showing kClips rows.
qvl_app* engine() {
  // Built on first use, outside the timed loops, and kept until the process ends. Both benchmarks
  // read the same rows.
  static qvl_app* app = [] {
    const fs::path dir = fs::temp_directory_path() / "qvl-bench-api";
    fs::remove_all(dir);
    fs::create_directories(dir / "media");
    qvl::Logger::instance().setConsoleEnabled(false);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
        "<format id=\"r1\" frameDuration=\"1/25s\"/>";
    std::string spine;
    // Each clip gets an asset and a timeline entry with the same id. The entries are 10 s long and
    // back to back: clip 3 sits at 30 s.
    for (int i = 0; i < kClips; ++i) {
      const fs::path media = dir / "media" / fmt::format("C{:04}.MP4", i);
      // The media files exist but hold a single byte, so 2,000 of them cost next to nothing to
      // make.
      std::ofstream(media) << "x";
      xml += fmt::format(R"(<asset id="a{}" name="C{:04}" src="file://{}" hasVideo="1" hasAudio="1"/>)", i, i,
                         media.string());
      spine += fmt::format(R"(<asset-clip ref="a{}" offset="{}s" duration="10s"/>)", i, i * 10);
    }
    // The spine is gathered apart from the assets because the resources element must be closed
    // before the sequence that refers to them begins.
    xml += "</resources><library><event name=\"Day\"><project name=\"Cut\"><sequence format=\"r1\"><spine>" + spine +
           "</spine></sequence></project></event></library></fcpxml>";
    std::ofstream(dir / "cut.fcpxml") << xml;

    qvl_app* created = qvl_app_create(dir.c_str(), nullptr);
    const std::string args = nlohmann::json{{"path", (dir / "cut.fcpxml").string()}}.dump();
    // The import's reply is freed unread; the row count below tells whether it worked.
    char* reply = qvl_app_command(created, "importXml", args.c_str());
    qvl_free(reply);
    const auto rows = nlohmann::json::parse(command(created, "rows"));
    // A partial import would give smaller replies and flattering times, so anything but one row
    // per clip ends the process.
    if (rows["rows"].size() != static_cast<size_t>(kClips)) std::abort();
    return created;
  }();
  return app;
}

void BM_Snapshot(benchmark::State& state) {
  qvl_app* app = engine();
  for (auto _ : state) benchmark::DoNotOptimize(command(app, "snapshot"));
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

void BM_Rows(benchmark::State& state) {
  qvl_app* app = engine();
  size_t bytes = 0;
  for (auto _ : state) bytes = command(app, "rows").size();
  // Size of the last reply, to set the time against the amount of text made.
  state.counters["replyBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Rows)->Unit(benchmark::kMillisecond);

}  // namespace
