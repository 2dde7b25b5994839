#include "audio/detail/packet_decoder.h"

#include <gtest/gtest.h>

#include "audio/audio_stream_desc.h"

namespace qvl::audio {
namespace {

TEST(PacketDecoder, CodecNames) {
  const std::pair<int, const char*> cases[] = {{0, "pcm"},     {1, "aac"},     {2, "ac3"},     {3, "eac3"},
                                               {4, "mp2"},     {5, "mp3"},     {6, "opus"},    {7, "alac"},
                                               {8, "unknown"}, {9, "unknown"}, {-1, "unknown"}};
  for (const auto& [value, name] : cases) EXPECT_STREQ(detail::codecName(static_cast<detail::Codec>(value)), name);
}

TEST(AudioStreamDesc, Defaults) {
  AudioStreamDesc d;
  EXPECT_EQ(d.index, -1);
  EXPECT_EQ(d.length, -1);
  EXPECT_EQ(d.sampleRate, 0);
  EXPECT_EQ(d.timeBase, Rational(0, 1));
  EXPECT_TRUE(d.codec.empty() && d.layout.empty());
}

}  // namespace
}  // namespace qvl::audio
