#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/channel_resolution.h"
#include "foundation/file_stamp.h"
#include "foundation/logger.h"
#include "support/allocation_watch.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/pair_report.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

// Messages the engine logs under "sync" while the object lives.
class SyncLog {
 public:
  SyncLog() {
    Logger::instance().addSink([this](LogLevel, std::string_view component, std::string_view message) {
      if (component == "sync") lines.emplace_back(message);
    });
  }
  ~SyncLog() { Logger::instance().clearSinks(); }
  std::vector<std::string> lines;
};

// Memory running out while a file is prepared (here in the middle of its analysis, where the
// progress report runs) fails that file with a text; nothing escapes to end the process.
TEST(Prepare, RunningOutOfMemoryFailsTheFileAlone) {
  test::TempDir dir;
  const auto file = dir.path() / "take.wav";
  test::writeWave(file, test::makeRecording(10, 44100, 2), 44100);
  const SyncEngine engine{SyncOptions{}};
  const PrepareResult r = engine.prepare(file, nullptr, [](double) { throw std::bad_alloc(); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "not enough memory");
}

TEST(Prepare, FillsThePreparedFileAndLogsACacheHit) {
  test::TempDir dir;
  const auto file = dir.path() / "take 1.wav";
  test::writeWave(file, test::makeRecording(10, 44100, 4), 44100);
  SyncOptions options;
  options.cacheDir = dir.path() / "cache";
  const SyncEngine engine(options);
  SyncLog log;

  const PrepareResult first = engine.prepare(file, nullptr, {});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_FALSE(first.cancelled);
  EXPECT_EQ(first.media.path, file);
  EXPECT_FALSE(first.media.cached);
  EXPECT_EQ(first.media.stream.sampleRate, 44100);
  EXPECT_EQ(first.media.stream.length, 441000);
  EXPECT_EQ(first.media.channels.mode, audio::ChannelMode::sources);  // resolved to explicit sources
  EXPECT_EQ(first.media.channelsText, "s0c0");
  EXPECT_EQ(first.media.features.params.sampleRate, 8000);
  EXPECT_GT(first.media.features.frameCount(), 300u);

  std::vector<double> fractions;
  const PrepareResult second = engine.prepare(file, nullptr, [&](double f) { fractions.push_back(f); });
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.media.cached);
  EXPECT_EQ(second.media.features, first.media.features);
  EXPECT_EQ(fractions, std::vector<double>{1.0});

  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].rfind("prepared take 1.wav (10.0 s audio, ", 0), 0u) << log.lines[0];
  EXPECT_EQ(log.lines[0].find(", cached"), std::string::npos);
  EXPECT_NE(log.lines[1].find(" s, cached; channels s0c0)"), std::string::npos) << log.lines[1];
}

// The automatic choice's measurement stays with the prepared file, equal to a resolution made on
// its own (what the export would measure), from a feature-cache hit too; a fixed choice measures
// nothing and keeps none.
TEST(Prepare, KeepsTheChannelMeasurementOfTheAutomaticChoice) {
  test::TempDir dir;
  SyncOptions options;
  options.cacheDir = dir.path() / "cache";
  const SyncEngine engine(options);
  for (const char* name : {"audio_silent_right.wav", "audio_two_tones.wav", "exporter_tc25_quiet_right.mov",
                           "codec_aac.mp4", "mxf_op1a.mxf"}) {
    const std::filesystem::path file = test::fixture(name);
    const audio::ChannelSelectionResult alone =
        audio::resolveChannels(file, audio::AnalysisOptions{}, audio::kChannelMeasureSeconds);
    for (const char* pass : {"decoded", "cached"}) {
      const PrepareResult prepared = engine.prepare(file, nullptr, {});
      ASSERT_TRUE(prepared.ok) << name << ": " << prepared.error;
      EXPECT_EQ(prepared.media.cached, std::string(pass) == "cached") << name;
      ASSERT_TRUE(prepared.media.measuredChannels) << name << " " << pass;
      EXPECT_EQ(prepared.media.measuredChannels->audible, audio::audibleChannels(alone)) << name << " " << pass;
      EXPECT_EQ(prepared.media.measuredChannels->stamp, fileStamp(file)) << name << " " << pass;
    }
  }

  SyncOptions fixed;
  fixed.analysis.mode = audio::ChannelMode::oneChannel;
  const PrepareResult prepared = SyncEngine(fixed).prepare(test::fixture("audio_silent_right.wav"), nullptr, {});
  ASSERT_TRUE(prepared.ok) << prepared.error;
  EXPECT_FALSE(prepared.media.measuredChannels);
}

TEST(Prepare, MissingFileFailsWithTheReadersText) {
  const SyncEngine engine{SyncOptions{}};
  const PrepareResult r = engine.prepare("/nonexistent/clip.mov", nullptr, {});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.cancelled);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.media.path.empty());
}

// Memory running out while a pair is matched fails that pair alone; its result still names what
// the reports print of every pair: the sample rate of A, both channel choices and the time taken.
TEST(SyncPair, RunningOutOfMemoryStillDescribesThePair) {
  test::TempDir dir;
  const auto a = dir.path() / "a.wav", b = dir.path() / "b.wav";
  const std::vector<float> sound = test::makeRecording(20, 44100, 3);
  test::writeWave(a, sound, 44100);
  test::writeWave(b, test::cut(sound, 44100, 5, 15), 44100);
  const SyncEngine engine{SyncOptions{}};
  const PrepareResult pa = engine.prepare(a, nullptr, {}), pb = engine.prepare(b, nullptr, {});
  ASSERT_TRUE(pa.ok && pb.ok);
  SyncResult r;
  {
    const test::FailingAllocations noLargeBlocks(64 * 1024);
    r = engine.syncPair(pa.media, pb.media, nullptr);
  }
  EXPECT_EQ(r.status, SyncStatus::failed);
  EXPECT_EQ(r.explanation, "not enough memory");
  EXPECT_EQ(r.timeBase, Rational(1, 44100));
  EXPECT_EQ(r.channelsReference, "s0c0");
  EXPECT_EQ(r.channelsOther, "s0c0");
  EXPECT_GT(r.matchSeconds, 0.0);
  EXPECT_EQ(nlohmann::json::parse(toJson(r, "a.wav", "b.wav"))["sample_rate"], 44100);
}

}  // namespace
}  // namespace qvl::sync
