// Reading an editor's timeline by its size: a flat FCPXML spine, the same clips in projects
// nested one inside the next, and an xmeml track, each beside the bare XML parse of the same
// bytes (the floor no reader gets under). The time per clip should stay flat as the size grows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "exporter/timeline_reader.h"

namespace {

using namespace qvl;

enum Shape { kFlat, kNested, kXmeml };

std::string timelineText(Shape shape, int clips) {
  std::string xml;
  if (shape == kXmeml) {
    xml = "<xmeml version=\"4\"><sequence><rate><timebase>25</timebase></rate><media><video><track>";
    for (int i = 0; i < clips; ++i)
      xml += "<clipitem><name>C" + std::to_string(i) + "</name><start>" + std::to_string(i * 50) + "</start><end>" +
             std::to_string(i * 50 + 50) + "</end><file id=\"f" + std::to_string(i) +
             "\"><pathurl>file:///media/day%201/C" + std::to_string(i) + ".mov</pathurl></file></clipitem>";
    return xml + "</track></video></media></sequence></xmeml>";
  }
  xml = "<fcpxml version=\"1.10\"><resources><format id=\"r1\" frameDuration=\"1/25s\"/>";
  for (int i = 0; i < clips; ++i)
    xml += "<asset id=\"a" + std::to_string(i) + "\" src=\"file:///media/day%201/C" + std::to_string(i) +
           ".mov\" hasVideo=\"1\"/>";
  xml += "</resources><library><event name=\"Day\">";
  // Nested: each project holds one clip and, right beside it, the next project.
  if (shape == kFlat) xml += "<project name=\"Cut\"><sequence format=\"r1\"><spine>";
  for (int i = 0; i < clips; ++i) {
    if (shape == kNested) xml += "<project name=\"Cut\">";
    xml += "<asset-clip ref=\"a" + std::to_string(i) + "\" offset=\"" + std::to_string(2 * i) + "s\" duration=\"2s\"/>";
  }
  if (shape == kFlat) xml += "</spine></sequence></project>";
  for (int i = 0; shape == kNested && i < clips; ++i) xml += "</project>";
  return xml + "</event></library></fcpxml>";
}

// Arguments: shape, clips, then 0 for the bare parse of the bytes, 1 for the whole read of the file.
void BM_Timeline(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(1));
  const std::string xml = timelineText(static_cast<Shape>(state.range(0)), clips);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qvl-timeline-bench-" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << xml;
  size_t read = static_cast<size_t>(clips);
  for (auto _ : state) {
    if (state.range(2) == 0) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
    } else {
      const session::ImportedTimeline timeline = session::importTimelineXml(file);
      read = timeline.clips.size();
      benchmark::DoNotOptimize(timeline);
    }
  }
  std::filesystem::remove(file);
  if (read != static_cast<size_t>(clips)) state.SkipWithError("clips lost or read twice");
  state.counters["MB"] = static_cast<double>(xml.size()) / 1e6;
  state.counters["us_per_clip"] = benchmark::Counter(
      static_cast<double>(clips) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Interleaved: each size's floor right before its read.
void sizes(benchmark::internal::Benchmark* b) {
  for (const int shape : {kFlat, kNested, kXmeml})
    for (const int clips : {1000, 10000, 100000})
      for (const int whole : {0, 1}) b->Args({shape, clips, whole});
}

BENCHMARK(BM_Timeline)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
