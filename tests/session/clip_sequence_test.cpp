/*
 * Checks how clips are judged by the numbers in their names against the positions found for them.
 * Two small builders make the clips, either anchors with one position or open clips with several,
 * and checkSequence answers with one outcome per clip in input order. The tests then read
 * verdicts, candidate indexes and start bounds by that order, so the place of a clip in its list
 * matters. The parsing of a bare name stem into prefix and number is tested separately.
 */
#include "session/clip_sequence.h"

#include <gtest/gtest.h>

namespace qvl::sync {
namespace {

using V = SequenceVerdict;
// One second of tolerance. In these tests it lets a clip start up to a second before its
// predecessor ends, and it widens the bounds of an open clip by the same second at both sides.
const SequenceOptions kRunOptions{1.0};

// The flag set to true here is false in open(). An anchor carries a single candidate, so an index
// of 0 in its outcome refers to the position given here; support is its weight when chains
// compete.
SequenceClip anchor(const std::string& name, double position, double duration, double support = 1.0) {
  return {name, duration, true, {{position, support}}};
}

// Equal support for every candidate means that only position can tell them apart. Their order is
// kept, because the outcome names the choice by index.
SequenceClip open(const std::string& name, double duration, std::vector<double> positions) {
  SequenceClip clip{name, duration, false, {}};
  for (double p : positions) clip.candidates.push_back({p, 0.5});
  return clip;
}

TEST(ParseClipNumber, Table) {
  struct Case {
    std::string stem;
    std::optional<std::string> prefix;
    int64_t number;
  };
  // The digits have to end the stem, leading zeros are dropped, and 15 digits are accepted where
  // 16 are refused. An empty prefix is a valid result for "0001" and differs from nullopt, which
  // means that no number was found.
  const std::vector<Case> cases = {
      {"K0042", "K", 42},
      {"0001", "", 1},
      {"clip", std::nullopt, 0},
      {"", std::nullopt, 0},
      {"A12B", std::nullopt, 0},
      {"GX010123", "GX", 10123},
      {"x123456789012345", "x", 123456789012345},
      {"x1234567890123456", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    const auto parsed = parseClipNumber(c.stem);
    ASSERT_EQ(parsed.has_value(), c.prefix.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->prefix, *c.prefix);
    EXPECT_EQ(parsed->number, c.number);
  }
}

TEST(CheckSequence, TheHeaviestChainWinsAndTheRestConflicts) {
  // K0002 at 500 and K0003 at 100 cannot both follow K0001. The chain with K0003 weighs 2 + 3 = 5
  // and the one with K0002 only 2 + 1 = 3, so K0002 is left out.
  const std::vector<SequenceClip> clips = {anchor("K0001.MP4", 0, 60, 2), anchor("K0002.MP4", 500, 60, 1),
                                           anchor("K0003.MP4", 100, 60, 3)};
  const auto outcomes = checkSequence(clips, kRunOptions);
  EXPECT_EQ(outcomes[0].verdict, V::inOrder);
  EXPECT_EQ(outcomes[1].verdict, V::orderConflict);
  EXPECT_EQ(outcomes[2].verdict, V::inOrder);
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.candidateIndex, 0);
}

TEST(CheckSequence, OverlapTolerance) {
  // The first clip ends at 60. A start at 59.5 overlaps it by 0.5 s, inside the tolerance of 1 s;
  // 58.5 overlaps by 1.5 s and breaks the order.
  const auto within = checkSequence({anchor("C1.mov", 0, 60), anchor("C2.mov", 59.5, 10)}, kRunOptions);
  EXPECT_EQ(within[1].verdict, V::inOrder);
  const auto beyond = checkSequence({anchor("C1.mov", 0, 60), anchor("C2.mov", 58.5, 10)}, kRunOptions);
  EXPECT_EQ(beyond[0].verdict, V::inOrder);  // equal scores: the chain ends at the first
  EXPECT_EQ(beyond[1].verdict, V::orderConflict);
}

TEST(CheckSequence, NamesFormSeriesByPrefix) {
  // Two anchors out of order in different series never bound or contradict each other; a name
  // without a number belongs to no series.
  const std::vector<SequenceClip> clips = {anchor("dir/K0001.MP4", 500, 60), anchor("M0002.MP4", 0, 60),
                                           anchor("A001.clip.mov", 0, 60), anchor(".MP4", 0, 60)};
  for (const auto& outcome : checkSequence(clips, kRunOptions)) {
    EXPECT_EQ(outcome.verdict, V::notChecked);
  }
  const auto outcomes = checkSequence(clips, kRunOptions);
  EXPECT_EQ(outcomes[0].candidateIndex, 0);  // a lone anchor of its series
  // Dropping the last extension leaves "A001.clip", whose digits are not at the end. The 4 in
  // ".MP4" belongs to the extension and is not read as a clip number either.
  EXPECT_EQ(outcomes[2].candidateIndex, -1);
  EXPECT_EQ(outcomes[3].candidateIndex, -1);
}

TEST(CheckSequence, OpenClipsBetweenChainedAnchors) {
  struct Case {
    const char* name;
    std::vector<SequenceClip> clips;  // the clip examined is "K0005"
    V verdict;
    int32_t index;
    // Each bound is empty when no chained anchor stands on that side of the clip.
    std::optional<double> earliest, latest;
  };
  // The earliest start is the end of the anchor before, less the tolerance: 100 + 50 - 1 = 149.
  // The latest is the start of the anchor after, less the clip's own length, plus the tolerance:
  // 300 - 20 + 1 = 281. So 200 fits, while 10 and 290 do not. In the off-chain case K0004 at 900
  // cannot precede K0006 at 300, and the bound comes from K0001: 0 + 50 - 1 = 49.
  const std::vector<Case> cases = {
      {"one fits between both bounds",
       {anchor("K0004", 100, 50), open("K0005", 20, {10.0, 200.0}), anchor("K0006", 300, 30)},
       V::confirmedByOrder,
       1,
       149.0,
       281.0},
      {"bounds are inclusive",
       {anchor("K0004", 100, 50), open("K0005", 20, {149.0}), anchor("K0006", 300, 30)},
       V::confirmedByOrder,
       0,
       149.0,
       281.0},
      {"only an earlier bound: the index, no verdict",
       {anchor("K0004", 100, 50), open("K0005", 20, {10.0, 400.0})},
       V::notChecked,
       1,
       149.0,
       std::nullopt},
      {"two fit",
       {anchor("K0004", 100, 50), open("K0005", 20, {150.0, 250.0}), anchor("K0006", 300, 30)},
       V::severalCandidatesFit,
       -1,
       149.0,
       281.0},
      {"none fits",
       {anchor("K0004", 100, 50), open("K0005", 20, {10.0, 290.0}), anchor("K0006", 300, 30)},
       V::noCandidateFits,
       -1,
       149.0,
       281.0},
      {"an anchor off the chain does not bound",
       {anchor("K0001", 0, 50, 5), anchor("K0004", 900, 50, 0), open("K0005", 20, {100.0, 950.0}),
        anchor("K0006", 300, 30, 5)},
       V::confirmedByOrder,
       0,
       49.0,
       281.0},
      {"no anchor in the series",
       {open("K0004", 20, {1.0}), open("K0005", 20, {100.0})},
       V::notChecked,
       -1,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcomes = checkSequence(c.clips, kRunOptions);
    // The search has no end check, so each case must contain a clip named exactly "K0005".
    size_t examined = 0;
    while (c.clips[examined].name != "K0005") ++examined;
    EXPECT_EQ(outcomes[examined].verdict, c.verdict);
    EXPECT_EQ(outcomes[examined].candidateIndex, c.index);
    EXPECT_EQ(outcomes[examined].earliestStart, c.earliest);
    EXPECT_EQ(outcomes[examined].latestStart, c.latest);
  }
}

TEST(CheckSequence, EqualNumbersFollowInputOrder) {
  // Both "K0001": the first in the input comes first in the series, so the second conflicts
  // only when it cannot follow the first.
  const auto outcomes = checkSequence({anchor("K0001.mov", 100, 60), anchor("K0001.MP4", 0, 60, 0)}, kRunOptions);
  // Taken by position, 0 to 60 and then 100, both clips would fit. Input order puts the one at 100
  // first, and a start at 0 cannot follow it.
  EXPECT_EQ(outcomes[0].verdict, V::inOrder);
  EXPECT_EQ(outcomes[1].verdict, V::orderConflict);
}

}  // namespace
}  // namespace qvl::sync
