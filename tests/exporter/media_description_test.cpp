#include "exporter/media_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/channel_resolution.h"
#include "foundation/file_stamp.h"
#include "support/file_access_count.h"
#include "support/test_paths.h"

namespace qvl::exporter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::filesystem::path fixture(const char* name) { return std::filesystem::path(QVL_FIXTURE_DIR) / name; }

TEST(DescribeMedia, MissingFile) {
  const ExportMedia media = describeMedia("/nonexistent/folder/Clip 7.mov");
  EXPECT_FALSE(media.ok);
  EXPECT_EQ(media.error, "File does not exist or is not a regular file");
  EXPECT_EQ(media.name, "Clip 7.mov");
  EXPECT_EQ(media.path, "/nonexistent/folder/Clip 7.mov");
  EXPECT_FALSE(media.hasAudio);
  EXPECT_EQ(media.duration, Rational(0, 1));
}

TEST(DescribeMedia, BroadcastWaveStartsAtItsTimeReference) {
  // 0.5 s at 48 kHz, bext time reference 172800000 samples.
  const ExportMedia media = describeMedia(fixture("wave_bext_48k.wav"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_FALSE(media.hasVideo);
  EXPECT_TRUE(media.hasAudio);
  EXPECT_EQ(media.sampleRate, 48000);
  EXPECT_EQ(media.channels, 1);
  EXPECT_EQ(media.audioStreams, 1);
  EXPECT_EQ(media.duration, Rational(1, 2));
  EXPECT_EQ(media.start, Rational(3600, 1));
  EXPECT_EQ(media.startSource, "bwf");
  EXPECT_THAT(media.audibleChannels, IsEmpty());
}

TEST(DescribeMedia, CameraFileWithTimecodeAndOneQuietChannel) {
  const ExportMedia media = describeMedia(fixture("exporter_tc25_quiet_right.mov"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_TRUE(media.hasVideo);
  EXPECT_TRUE(media.hasAudio);
  EXPECT_EQ(media.frameDuration, Rational(1, 25));
  EXPECT_EQ(media.width, 160);
  EXPECT_EQ(media.height, 120);
  EXPECT_EQ(media.duration, Rational(2, 1));
  EXPECT_EQ(media.start, Rational(3600, 1));
  EXPECT_EQ(media.startSource, "timecode");
  EXPECT_EQ(media.channels, 2);
  EXPECT_THAT(media.audibleChannels, ElementsAre(1));
}

TEST(DescribeMedia, DropFrameTimecodeAtTheNtscRate) {
  // 30000/1001 with the timecode 01:00:00;00: 107892 frames.
  const ExportMedia media = describeMedia(fixture("mp4_h264_sowt_tc.mov"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameDuration, Rational(1001, 30000));
  EXPECT_EQ(media.start, Rational(8999991, 2500));
  EXPECT_EQ(media.startSource, "timecode");
}

// 14:00:00;00 is 1510488 drop-frame frames of 1001/30000 s, whether the video's time scale
// rounds the rate (2997/100) or a missing frame lowers its average (4250/143).
TEST(DescribeMedia, DropFrameTimecodeWhateverTheVideoRate) {
  const struct {
    const char* file;
    Rational frameDuration;
  } cases[] = {{"mp4_df_2997.mov", Rational(100, 2997)}, {"mp4_df_frame_missing.mov", Rational(143, 4250)}};
  for (const auto& c : cases) {
    const ExportMedia media = describeMedia(fixture(c.file));
    ASSERT_TRUE(media.ok) << c.file << ": " << media.error;
    EXPECT_EQ(media.frameDuration, c.frameDuration) << c.file;
    EXPECT_EQ(media.start, Rational(int64_t{1510488} * 1001, 30000)) << c.file;
    EXPECT_EQ(media.startSource, "timecode") << c.file;
  }
}

// An earlier measurement of the file as it is now is taken as it stands: here one that names only
// the quiet right channel, which no measurement of this file would find, and the file is read for
// its headers only. Once the file is written again the measurement no longer holds.
TEST(DescribeMedia, TakesAnEarlierMeasurementWhileTheFileIsUnchanged) {
  test::TempDir dir;  // a private copy: other tests may open the shared fixture meanwhile
  const std::filesystem::path file = dir.path() / "clip.mov";
  std::filesystem::copy_file(fixture("exporter_tc25_quiet_right.mov"), file);
  const std::vector<audio::ChannelRef> left =
      audio::audibleChannels(audio::resolveChannels(file, audio::AnalysisOptions{}, audio::kChannelMeasureSeconds));
  ASSERT_EQ(left.size(), 1u);
  const audio::MeasuredChannels rightOnly{*fileStamp(file), {{left[0].stream, 1}}};

  test::FileAccessCount measuring(file);
  EXPECT_THAT(describeMedia(file).audibleChannels, ElementsAre(1));
  const uint64_t measuringBytes = measuring.bytesRead();

  test::FileAccessCount reusing(file);
  const ExportMedia reused = describeMedia(file, &rightOnly);
  EXPECT_THAT(reused.audibleChannels, ElementsAre(2));
  EXPECT_LT(reusing.bytesRead(), measuringBytes);

  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  EXPECT_THAT(describeMedia(file, &rightOnly).audibleChannels, ElementsAre(1));
}

}  // namespace
}  // namespace qvl::exporter
