/*
 * Checks the steps from channel options to a mono signal: the options' text form, their gains per
 * stream, and the mixing of planes with those gains. Explicit source lists are grouped by stream
 * and scaled together, while the other modes get their gains from a channel count. The mixing
 * tests use small planes whose sums can be worked out by hand, or compare two routes to the same
 * result. Each test builds its own options and planes, so the order of the tests does not matter.
 */
#include "audio/analysis_options.h"

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::audio {
namespace {

AnalysisOptions explicitList(std::vector<ChannelSource> sources) {
  AnalysisOptions o;
  o.mode = ChannelMode::sources;
  o.sources = std::move(sources);
  return o;
}

TEST(DescribeChannels, Texts) {
  AnalysisOptions mono;
  mono.mode = ChannelMode::oneChannel;
  mono.channel = 1;
  AnalysisOptions mix;
  mix.mode = ChannelMode::mix;
  AnalysisOptions odd;
  // A value outside the named modes must still give a text, the same one as an empty source list.
  odd.mode = static_cast<ChannelMode>(7);
  // A gain's sign becomes the separator, with a leading plus left out, and its size is printed
  // only when it is not about 1. 1.0000001f is not equal to 1.0f as a float, yet must print as
  // plain s0c0.
  const std::pair<AnalysisOptions, std::string> cases[] = {
      {AnalysisOptions{}, "auto"},
      {mix, "mix"},
      {mono, "ch1"},
      {explicitList({}), "none"},
      {odd, "none"},
      {explicitList({{0, 0, 1.0f}, {0, 1, 1.0f}}), "s0c0+s0c1"},
      {explicitList({{0, 0, 1.0f}, {0, 1, -1.0f}}), "s0c0-s0c1"},
      {explicitList({{0, 0, -1.0f}, {0, 1, 1.0f}}), "-s0c0+s0c1"},
      {explicitList({{1, 2, -0.5f}}), "-s1c2*0.500"},
      {explicitList({{0, 0, 0.0f}}), "s0c0*0.000"},
      {explicitList({{0, 0, 1.0000001f}, {3, 1, 2.25f}}), "s0c0+s3c1*2.250"},
  };
  for (const auto& [options, text] : cases) EXPECT_EQ(describeChannels(options), text);
}

TEST(MixChannels, ModesAndClamping) {
  const std::vector<std::vector<float>> planes = {{1, 2, 3, 4}, {10, 20, 30, 40}};
  std::vector<float> out;
  AnalysisOptions one;
  one.mode = ChannelMode::oneChannel;
  // Channel numbers are clamped to the planes at hand: 7 reads the last plane, whose samples 1 and
  // 2 are 20 and 30, and -2 below reads the first.
  one.channel = 7;
  mixChannels(planes, 1, 2, one, out);
  EXPECT_EQ(out, (std::vector<float>{20, 30}));
  one.channel = -2;
  mixChannels(planes, 0, 2, one, out);
  EXPECT_EQ(out, (std::vector<float>{1, 2}));
  // The default options average both planes: (3 + 30) / 2 = 16.5, then (4 + 40) / 2 = 22.
  mixChannels(planes, 2, 3, AnalysisOptions{}, out);  // past the planes' end: zeros
  EXPECT_EQ(out, (std::vector<float>{16.5f, 22, 0}));
  mixChannels({}, 0, 2, AnalysisOptions{}, out);
  EXPECT_EQ(out, (std::vector<float>{0, 0}));
}

// The one-pass mix equals zeros plus addMix to the last bit: negative zeros and their
// products come out as the separate zero pass makes them, and a pair whose plane falls short of
// the count or whose channel is missing mixes as before.
TEST(Mix, EqualsZerosThenAddMixBitForBit) {
  const std::vector<std::vector<float>> planes = {
      {-0.0f, 1.0f, -2.5f, 3.25f, 1e-30f, -7.0f, 0.5f},
      {-0.0f, -1.0f, 2.5f, 0.1f, -1e-30f, 7.0f, 0.25f},
      {0.0f, 0.3f, -0.3f, 1e30f, 2.0f, -0.0f, 0.75f},
      {1.0f, 2.0f, 3.0f},  // shorter than the others
  };
  using Gains = std::vector<std::pair<int32_t, float>>;
  struct Case {
    Gains gains;
    size_t offset, count;
  };
  const Case cases[] = {
      {{}, 0, 7},
      {{{0, 0.5f}}, 0, 7},
      {{{0, 0.5f}, {1, 0.5f}}, 0, 7},
      {{{0, 1.0f}, {1, 1.0f}}, 1, 6},
      {{{0, 0.3f}, {2, -0.7f}, {1, 1.1f}}, 0, 7},
      {{{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {0, 0.25f}}, 2, 5},
      {{{0, 0.2f}, {1, 0.2f}, {2, 0.2f}, {1, 0.2f}, {0, 0.2f}}, 0, 7},  // more pairs than fused
      {{{0, 0.5f}, {3, 0.5f}}, 0, 7},                                   // a short plane
      {{{0, 0.5f}, {9, 0.5f}, {-1, 1.0f}}, 0, 7},                       // missing channels
      {{{1, -0.0f}}, 0, 7},
      {{{0, 1.0f}}, 7, 3},  // past every plane
  };
  for (const Case& c : cases) {
    std::vector<float> expected(c.count, 0.0f), got(2, 9.0f);  // got starts with stale values
    detail::addMix(planes, c.offset, c.gains, expected);
    detail::mix(planes, c.offset, c.gains, c.count, got);
    ASSERT_EQ(got.size(), c.count);
    // Compared as bytes because == takes -0.0f and 0.0f as equal. Adding a -0.0f product to a
    // zeroed buffer gives +0.0f, so a mix that stored the bare product would differ in the sign
    // bit.
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), c.count * sizeof(float)), 0)
        << c.gains.size() << " pairs from " << c.offset;
  }
}

TEST(GroupByStream, NormalisesAndOrdersByStream) {
  std::vector<detail::StreamGains> groups;
  std::string error;
  // Gains are divided by the sum of their magnitudes over all streams, here 1 + 1 + 2 = 4, so -1
  // becomes -0.25 and 2 becomes 0.5. Streams come out in ascending order, but channels within one
  // keep the order given.
  ASSERT_TRUE(detail::groupByStream(explicitList({{1, 0, 1.0f}, {0, 1, -1.0f}, {0, 0, 2.0f}}), groups, error));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].stream, 0);
  EXPECT_EQ(groups[0].gains, (std::vector<std::pair<int32_t, float>>{{1, -0.25f}, {0, 0.5f}}));
  EXPECT_EQ(groups[1].stream, 1);
  EXPECT_EQ(groups[1].gains, (std::vector<std::pair<int32_t, float>>{{0, 0.25f}}));

  // With no sources, or only zero gains of either sign, the magnitudes sum to 0 and there is
  // nothing to scale by, so grouping must fail with a text.
  for (const auto& bad : {explicitList({}), explicitList({{0, 0, 0.0f}, {0, 1, -0.0f}})}) {
    error.clear();
    EXPECT_FALSE(detail::groupByStream(bad, groups, error));
    EXPECT_EQ(error, "no channel sources");
  }
  AnalysisOptions mix;
  mix.mode = ChannelMode::mix;
  ASSERT_TRUE(detail::groupByStream(mix, groups, error));
  ASSERT_EQ(groups.size(), 1u);
  // Mix mode names no stream, which the single group marks with -1.
  EXPECT_EQ(groups[0].stream, -1);
}

TEST(DefaultStreamGains, ByMode) {
  AnalysisOptions one;
  one.mode = ChannelMode::oneChannel;
  one.channel = 5;
  EXPECT_EQ(detail::defaultStreamGains(one, 2), (std::vector<std::pair<int32_t, float>>{{1, 1.0f}}));
  one.channel = -3;
  EXPECT_EQ(detail::defaultStreamGains(one, 2), (std::vector<std::pair<int32_t, float>>{{0, 1.0f}}));
  AnalysisOptions mix;
  mix.mode = ChannelMode::mix;
  EXPECT_EQ(detail::defaultStreamGains(mix, 4),
            (std::vector<std::pair<int32_t, float>>{{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}}));
}

}  // namespace
}  // namespace qvl::audio
