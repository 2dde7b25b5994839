// The export takes the channel measurement that the run made while preparing its files, and writes
// the very bytes it writes when it measures every file again.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "exporter/combined_export.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/premiere_xml_writer.h"
#include "run_builder.h"
#include "support/test_paths.h"
#include "sync/sync_engine.h"

namespace qvl::session {
namespace {

struct Written {
  std::string fcpxml;
  std::string xmeml;
  std::map<std::string, std::vector<int>> audible;  // by file name
};

Written writeBoth(const SessionResult& result) {
  const BuiltExport built = buildCombinedExport({{"A1", &result}}, 0, 25, "Quorvel — Day", true);
  Written written{exporter::writeFcpxml(built.session, {"Quorvel", true, ""}).xml,
                  exporter::writePremiereXml(built.session).xml,
                  {}};
  for (const exporter::ExportAngle& angle : built.session.angles)
    for (const exporter::ExportClip& clip : angle.clips) written.audible[clip.media.name] = clip.media.audibleChannels;
  return written;
}

TEST(MeasuredChannelsExport, WritesTheSameBytesAsMeasuringEveryFileAgain) {
  // Files whose audible channels differ: one of two, none of two, both of two mono streams, the
  // first 64 of 200, and every channel of two streams at two rates.
  const char* cameras[] = {"exporter_tc25_quiet_right.mov", "mxf_op1a.mxf", "codec_aac.mp4"};
  const char* recorders[] = {"audio_silent_right.wav", "audio_all_silent.wav", "audio_100_tracks.mkv",
                             "audio_second_stream_44k.mkv"};
  const sync::SyncEngine engine{sync::SyncOptions{}};
  const auto measurement = [&](const char* name) {
    const sync::PrepareResult prepared = engine.prepare(qvl::test::fixture(name), nullptr, {});
    EXPECT_TRUE(prepared.ok) << name << ": " << prepared.error;
    EXPECT_TRUE(prepared.media.measuredChannels) << name;
    return prepared.media.measuredChannels;
  };
  test::RunBuilder run;
  double position = 0;
  for (const char* name : cameras) {
    run.clip(qvl::test::fixture(name).string(), "V1", position, test::D::placed, 2).measuredChannels =
        measurement(name);
    position += 2;
  }
  run.clip(qvl::test::fixture("codec_aac.mkv").string(), "V2", std::nullopt, test::D::notFound).measuredChannels =
      measurement("codec_aac.mkv");  // parked
  for (const char* name : recorders)
    run.reference(qvl::test::fixture(name).string(), 0, 10).measuredChannels = measurement(name);

  SessionResult measuredAgain = run.result;
  for (ClipRun& clip : measuredAgain.clips) clip.measuredChannels.reset();
  for (ReferenceFile& file : measuredAgain.references) file.measuredChannels.reset();

  const Written reused = writeBoth(run.result);
  const Written again = writeBoth(measuredAgain);
  EXPECT_EQ(reused.fcpxml, again.fcpxml);
  EXPECT_EQ(reused.xmeml, again.xmeml);
  // Some files have channels left out, which the xmeml writer shows, so the comparison covers them.
  EXPECT_EQ(reused.audible.at("exporter_tc25_quiet_right.mov"), std::vector<int>{1});
  EXPECT_EQ(reused.audible.at("audio_silent_right.wav"), std::vector<int>{1});
  EXPECT_EQ(reused.audible.at("audio_100_tracks.mkv").size(), 64u);
}

}  // namespace
}  // namespace qvl::session
