#include "exporter/media_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace qvl::exporter
