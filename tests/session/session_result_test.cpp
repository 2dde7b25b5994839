/*
 * Pins down three things about the session result types: what freshly built values hold, that
 * copying a result copies everything nested in it, and which words the sync enumerations turn
 * into. The tests share no state and run in any order.
 */
#include "session/session_result.h"

#include <gtest/gtest.h>

namespace qvl::session {
namespace {

TEST(SessionResult, FreshValuesAreTheInitialOnes) {
  const ClipRun clip;
  EXPECT_EQ(clip.placement.decision, sync::PlacementDecision::notFound);
  EXPECT_EQ(clip.sequence.verdict, sync::SequenceVerdict::notChecked);
  // -1 cannot be an index counted from 0, so an untouched clip is not mistaken for one that chose
  // candidate 0.
  EXPECT_EQ(clip.sequence.candidateIndex, -1);
  EXPECT_FALSE(clip.arbiter.found);
  EXPECT_EQ(clip.soundGroup, -1);
  EXPECT_EQ(clip.storyUnit, -1);
  const SessionResult result;
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(result.timelineOrigin);
  EXPECT_EQ(result.placedByClock, 0);
}

TEST(SessionResult, ACopyIsIndependentOfItsOrigin) {
  SessionResult original;
  ClipRun clip;
  clip.label = "V1";
  clip.results.emplace_back().explanation = "first";
  clip.placement.note = "kept";
  original.clips.push_back(clip);

  SessionResult copy = original;
  // One write goes into a nested vector and one into a direct member, so storage shared at either
  // depth would show up in the original.
  copy.clips[0].results[0].explanation = "changed";
  copy.clips[0].placement.note = "changed";
  copy.clips.emplace_back();

  ASSERT_EQ(original.clips.size(), 1u);
  EXPECT_EQ(original.clips[0].results[0].explanation, "first");
  EXPECT_EQ(original.clips[0].placement.note, "kept");
}

TEST(SessionResult, EnumerationWords) {
  EXPECT_STREQ(sync::toString(sync::PlacementDecision::placedByOrder), "placed by order");
  // A value outside the enumeration still gives a printable C string, never null; 9 tries this
  // above the range and -1 below it.
  EXPECT_STREQ(sync::toString(static_cast<sync::PlacementDecision>(9)), "?");
  EXPECT_STREQ(sync::toString(sync::SequenceVerdict::orderConflict), "ORDER CONFLICT");
  EXPECT_STREQ(sync::toString(static_cast<sync::SequenceVerdict>(-1)), "?");
  EXPECT_STREQ(sync::toString(sync::ArbiterRole::notCandidate), "not candidate");
  EXPECT_STREQ(sync::toString(static_cast<sync::ArbiterRole>(5)), "?");
}

}  // namespace
}  // namespace qvl::session
