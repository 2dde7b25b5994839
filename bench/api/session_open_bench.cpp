// "openSession" and then "rows" through the C interface for a session file that claims much: one
// run of 1,000 recorder files and 2,500 clips, each clip listing the same review place as often
// as the run could offer places (2,002 times), an 11-MB file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "appcore/session_file.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;

// Both counts drive the file's size: the place list grows with the recorder files and is written
// once for each clip.
constexpr int kRecorderFiles = 1000;
constexpr int kClips = 2500;

// Copies the reply into a string before handing the buffer back to qvl_free, so callers own
// nothing. A null reply becomes an empty string, and empty args go to the engine as null.
std::string command(qvl_app* app, const char* name, const std::string& args = "") {
  char* reply = qvl_app_command(app, name, args.empty() ? nullptr : args.c_str());
  std::string text = reply ? reply : "";
  qvl_free(reply);
  return text;
}

// The lambda runs on the first call only, so the benchmarks share one file and its writing stays
// out of their timed loops.
fs::path sessionFile() {
  static const fs::path file = [] {
    const fs::path dir = fs::temp_directory_path() / "qvl-bench-session-open";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string references;
    // Files of 600 s laid end to end: file 3 starts at 1800 s, where file 2 ends.
    for (int i = 0; i < kRecorderFiles; ++i)
      references +=
          fmt::format(R"({}{{"name": "R{:04}.WAV", "start": {}, "duration": 600}})", i ? "," : "", i, i * 600);
    // One "0" and then 2,001 times ",0" make 2,002 entries in 4,003 characters. Repeated for 2,500
    // clips, that is about 10 MB of the file.
    std::string places = "0";
    for (int i = 1; i < 2 + 2 * kRecorderFiles; ++i) places += ",0";
    std::string clips;
    for (int i = 0; i < kClips; ++i)
      clips += fmt::format(R"({}{{"path": "/m/C{:04}.MP4", "duration": 60, "placement": {{"decision": 0, )"
                           R"("position": 0}}, "review": {{"places": [{}]}}}})",
                           i ? "," : "", i, places);
    const fs::path path = dir / "claims.qvl";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path)
        << R"({"format": "Quorvel session", "version": 1, "devices": [{"label": "A", "camera": false}], )"
        << R"("runs": [{"label": "A", "reference": [)" << references << R"(], "clips": [)" << clips << "]}]}";
    return path;
  }();
  return file;
}

// One engine serves the whole process and is not destroyed, so its creation is not timed either.
qvl_app* engine() {
  static qvl_app* app = [] {
    const fs::path dir = fs::temp_directory_path() / "qvl-bench-session-open-data";
    fs::remove_all(dir);
    fs::create_directories(dir);
    qvl::Logger::instance().setConsoleEnabled(false);
    return qvl_app_create(dir.c_str(), nullptr);
  }();
  return app;
}

// Going through the JSON library escapes whatever the temporary path contains.
std::string openArgs() { return nlohmann::json{{"path", sessionFile().string()}}.dump(); }

void BM_OpenClaimingSession(benchmark::State& state) {
  qvl_app* app = engine();
  const std::string args = openArgs();
  for (auto _ : state) benchmark::DoNotOptimize(command(app, "openSession", args));
}
BENCHMARK(BM_OpenClaimingSession)->Unit(benchmark::kMillisecond);

// The file's reading alone, the larger part of the opening.
void BM_ReadClaimingSession(benchmark::State& state) {
  const fs::path file = sessionFile();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::appcore::readSessionFile(file, nullptr));
}
BENCHMARK(BM_ReadClaimingSession)->Unit(benchmark::kMillisecond);

void BM_RowsOfClaimingSession(benchmark::State& state) {
  qvl_app* app = engine();
  // Opens the session itself, so the benchmark also works when a filter leaves the others out.
  command(app, "openSession", openArgs());
  size_t bytes = 0;
  for (auto _ : state) bytes = command(app, "rows").size();
  // command() turns a missing reply into an empty string, so zero bytes here means that the loop
  // measured no rows.
  if (bytes == 0) std::abort();
  state.counters["replyBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RowsOfClaimingSession)->Unit(benchmark::kMillisecond);

}  // namespace
