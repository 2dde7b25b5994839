// Runs one synchronisation through the C interface and writes everything it decided into a
// folder: the session (every run's placements at full precision), the rows, both timeline exports
// and the CSV report. Two such folders from two builds compare with `diff -r`, which is how a
// change meant to keep results shows that it does.
//
//   qvl_run_dump OUT_DIR [--threads N] [--warm] [--recorder PATH]... [--camera PATH]...
//
// Each path becomes one device; with no recorder the run is the cameras-only one. The data folder
// is OUT_DIR/data, emptied first so the feature cache starts cold; --warm keeps it.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/quorvel.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Finished {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool ok = false;
};

void listen(void* user, int event, int ok, const char*, int) {
  if (event != QVL_EVENT_FINISHED) return;
  auto* finished = static_cast<Finished*>(user);
  std::lock_guard lock(finished->mutex);
  finished->done = true;
  finished->ok = ok != 0;
  finished->changed.notify_all();
}

json command(qvl_app* app, const char* name, const json& args = json::object()) {
  char* reply = qvl_app_command(app, name, args.dump().c_str());
  json parsed = json::parse(reply ? reply : "{}", nullptr, false);
  qvl_free(reply);
  return parsed;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int usage() {
  std::fprintf(stderr, "usage: qvl_run_dump OUT_DIR [--threads N] [--warm] [--recorder PATH]... [--camera PATH]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const fs::path out = argv[1];
  int threads = 1;
  bool warm = false;
  std::vector<std::string> recorders, cameras;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--threads" && hasValue)
      threads = std::stoi(argv[++i]);
    else if (arg == "--warm")
      warm = true;
    else if (arg == "--recorder" && hasValue)
      recorders.push_back(fs::absolute(argv[++i]).string());
    else if (arg == "--camera" && hasValue)
      cameras.push_back(fs::absolute(argv[++i]).string());
    else
      return usage();
  }

  const fs::path data = out / "data";
  if (!warm) fs::remove_all(data);
  fs::create_directories(data);
  for (const char* name : {"session.json", "rows.json", "timeline.fcpxml", "timeline.xml", "report.csv"})
    fs::remove(out / name);

  qvl_app* app = qvl_app_create(data.c_str(), nullptr);
  if (!app) return 1;
  Finished finished;
  qvl_app_set_listener(app, &listen, &finished);
  command(app, "setSettings", {{"threads", threads}, {"autoSave", false}, {"checkUpdates", false}});
  // One device per path, so each folder keeps its own label whatever else is dropped with it.
  for (const std::string& path : recorders) command(app, "addPaths", {{"kind", "recorder"}, {"paths", {path}}});
  for (const std::string& path : cameras) command(app, "addPaths", {{"kind", "camera"}, {"paths", {path}}});
  command(app, "start");
  {
    std::unique_lock lock(finished.mutex);
    finished.changed.wait(lock, [&] { return finished.done; });
  }
  command(app, "saveSession", {{"path", (out / "session.json").string()}});
  char* rows = qvl_app_command(app, "rows", nullptr);
  writeText(out / "rows.json", json::parse(rows ? rows : "{}", nullptr, false).dump(1));
  qvl_free(rows);
  command(app, "exportTo", {{"format", "fcpxml"}, {"path", (out / "timeline.fcpxml").string()}});
  command(app, "exportTo", {{"format", "premiere"}, {"path", (out / "timeline.xml").string()}});
  command(app, "saveTable", {{"path", (out / "report.csv").string()}});
  qvl_app_destroy(app);

  // One member per line, so a diff points at the value that moved.
  const json session = json::parse(readText(out / "session.json"), nullptr, false);
  writeText(out / "session.json", session.dump(1));
  std::printf("%s: %s\n", out.c_str(), finished.ok ? "finished" : "finished with failure");
  return finished.ok ? 0 : 1;
}
