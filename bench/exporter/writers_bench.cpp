// Both export writers on a day's session: 1,000 clips over 20 angles (15 cameras, 5 recorders).
#include <benchmark/benchmark.h>

#include <string>

#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/premiere_xml_writer.h"

namespace {

using namespace qvl;
using namespace qvl::exporter;

ExportSession daySession() {
  ExportSession session;
  session.name = "Wedding & reception";
  for (int a = 0; a < 20; ++a) {
    ExportAngle angle;
    const bool isCamera = a < 15;
    angle.name = (isCamera ? "Cam " : "Rec ") + std::to_string(a + 1);
    for (int c = 0; c < 50; ++c) {
      const std::string path = "/media/day one/" + angle.name + "/C" + std::to_string(c) + (isCamera ? ".mov" : ".wav");
      ExportMedia m = isCamera ? test::camera(path, Rational(120, 1), Rational(3600 + 130 * c, 1))
                               : test::recorder(path, Rational(125, 1), 4);
      // Every seventh camera clip overlaps its predecessor.
      const double position = 130.0 * c + 0.37 * a + (isCamera && c % 7 == 6 ? -20.0 : 0.0);
      ExportClip clip = test::clip(std::move(m), position);
      if (c % 10 == 0) clip.marker = "story unit";
      if (c % 13 == 0) clip.unsynced = true;
      clip.note = "matched by sound";
      angle.clips.push_back(std::move(clip));
    }
    session.angles.push_back(std::move(angle));
  }
  return session;
}

void BM_WriteFcpxml(benchmark::State& state) {
  const ExportSession session = daySession();
  size_t bytes = 0;
  for (auto _ : state) {
    FcpxmlResult result = writeFcpxml(session, {"Quorvel", true, ""});
    bytes = result.xml.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteFcpxml)->Unit(benchmark::kMillisecond);

void BM_WritePremiereXml(benchmark::State& state) {
  const ExportSession session = daySession();
  size_t bytes = 0;
  for (auto _ : state) {
    PremiereXmlResult result = writePremiereXml(session);
    bytes = result.xml.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePremiereXml)->Unit(benchmark::kMillisecond);

// N clips of one camera all at one place: every clip overlaps every other and needs a lane of
// its own, the worst case of lane finding.
ExportSession pileUp(int clips) {
  ExportSession session;
  session.name = "Pile-up";
  ExportAngle angle;
  angle.name = "Cam A";
  for (int c = 0; c < clips; ++c) {
    ExportMedia m = test::camera("/media/pile/C" + std::to_string(c) + ".mov", Rational(10, 1), Rational(0, 1));
    angle.clips.push_back(test::clip(std::move(m), 5.0));
  }
  session.angles.push_back(std::move(angle));
  return session;
}

void BM_WriteFcpxmlOverlapping(benchmark::State& state) {
  const ExportSession session = pileUp(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(writeFcpxml(session, {"Quorvel", true, ""}));
}
BENCHMARK(BM_WriteFcpxmlOverlapping)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_WritePremiereXmlOverlapping(benchmark::State& state) {
  const ExportSession session = pileUp(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(writePremiereXml(session));
}
BENCHMARK(BM_WritePremiereXmlOverlapping)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
