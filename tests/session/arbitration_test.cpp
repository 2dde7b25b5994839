/*
 * Checks how arbitrate() reduces several sync results, each paired with the start of its file on
 * the device timeline, to one position. A candidate's position is file start plus offset; near
 * neighbours form a group whose supports add up, and the strongest group wins unless a runner-up
 * comes close. Even then, sound matched at just one of the places can settle it. The helpers build
 * results, the inputs point at them, and the tests compare roles in input order and the exact
 * explanation text, so rewording a message breaks them.
 */
#include "session/arbitration.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "session/sync_results.h"

namespace qvl::sync {
namespace {

using session::testing::resultWithSupport;

// The first value is the largest gap in seconds that still joins two neighbouring positions. The
// second is the share of the leader's support at which a runner-up competes: 1.5 against 3.0 does,
// 1.0 against 3.0 does not.
const ArbiterOptions kRunOptions{2.0, 0.5, 0.3, 0.4};

// Proposals as (position, support), each from a reliable result on a file starting at 0.
struct Proposals {
  // Owns the results that inputs() points into, so this object must outlive the returned vector,
  // and adding a result after the call may leave its pointers dangling.
  std::vector<SyncResult> results;
  std::vector<ArbiterInput> inputs() const {
    std::vector<ArbiterInput> out;
    for (const SyncResult& result : results) out.push_back({0.0, &result});
    return out;
  }
};

Proposals proposals(std::initializer_list<std::pair<double, double>> items) {
  Proposals p;
  for (const auto& [position, support] : items)
    p.results.push_back(resultWithSupport(SyncStatus::reliable, position, support));
  return p;
}

TEST(Arbitrate, NothingUsableLeavesEveryInputOut) {
  SyncResult weak = resultWithSupport(SyncStatus::weakMatch, 10, 2);
  SyncResult reliable = resultWithSupport(SyncStatus::reliable, 10, 2);
  SyncResult noOffset = resultWithSupport(SyncStatus::verified, 10, 2);
  // The stored offset of 10 stays in place, so this checks that the flag decides, even for a
  // verified status.
  noOffset.hasOffset = false;
  const std::vector<std::vector<ArbiterInput>> cases = {
      {},
      {{0.0, &weak}, {0.0, nullptr}},
      {{std::nullopt, &reliable}, {5.0, &noOffset}},
  };
  // The empty case expects an empty role list; the others expect one role per input, null results
  // included.
  for (const auto& inputs : cases) {
    const ArbiterOutcome outcome = arbitrate(inputs, kRunOptions);
    EXPECT_FALSE(outcome.found);
    EXPECT_FALSE(outcome.competing);
    EXPECT_EQ(outcome.explanation, "no reliable result on the device timeline");
    EXPECT_EQ(outcome.roles, std::vector<ArbiterRole>(inputs.size(), ArbiterRole::notCandidate));
  }
}

TEST(Arbitrate, OneUsableResultAmongFive) {
  SyncResult weak = resultWithSupport(SyncStatus::weakMatch, 1, 1);
  SyncResult verified = resultWithSupport(SyncStatus::verified, 12.5, 2.5);
  // The same verified result appears twice, but the second time without a file start, so roles
  // belong to inputs and not to results. The usable one lands at 100 + 12.5 = 112.5.
  const std::vector<ArbiterInput> inputs = {
      {0.0, &weak}, {100.0, &verified}, {0.0, nullptr}, {std::nullopt, &verified}, {0.0, &weak}};
  const ArbiterOutcome outcome = arbitrate(inputs, kRunOptions);
  EXPECT_TRUE(outcome.found);
  EXPECT_DOUBLE_EQ(outcome.position, 112.5);
  EXPECT_EQ(outcome.roles,
            (std::vector<ArbiterRole>{ArbiterRole::notCandidate, ArbiterRole::winner, ArbiterRole::notCandidate,
                                      ArbiterRole::notCandidate, ArbiterRole::notCandidate}));
  EXPECT_EQ(outcome.explanation, "position 112.500 s (support 2.50, 1 result(s))");
}

TEST(Arbitrate, NeighboursChainAndTheStrongestWins) {
  // 100.0 and 103.0 are 3 s apart, over the 2 s tolerance, and share a group only through 101.5,
  // which is 1.5 s from each. The inputs are out of order, so grouping cannot depend on their
  // sequence.
  const Proposals p = proposals({{100.0, 1.0}, {103.0, 2.0}, {101.5, 3.0}});
  const ArbiterOutcome outcome = arbitrate(p.inputs(), kRunOptions);
  EXPECT_TRUE(outcome.found);
  EXPECT_DOUBLE_EQ(outcome.position, 101.5);
  EXPECT_DOUBLE_EQ(outcome.support, 6.0);
  EXPECT_EQ(outcome.roles, (std::vector<ArbiterRole>{ArbiterRole::agrees, ArbiterRole::agrees, ArbiterRole::winner}));
  EXPECT_EQ(outcome.explanation, "position 101.500 s (support 6.00, 3 result(s))");
}

TEST(Arbitrate, GroupingAndRanking) {
  struct Case {
    const char* name;
    Proposals proposals;
    bool found;
    // Checked even when nothing is found: the outcome then still carries the position of the
    // first-ranked group.
    double position;
    std::vector<ArbiterRole> roles;
    std::string explanation;
  };
  using R = ArbiterRole;
  // With three groups of 4.0, 1.0 and 2.5, the runner-up reaches 2.5 / 4.0 = 0.625 and competes,
  // while 1.0 / 4.0 = 0.25 is superseded, yet the message counts all three. Two groups without
  // support also compete, since 0 is not less than half of 0.
  const std::vector<Case> cases = {
      {"gap of exactly the tolerance joins",
       proposals({{10.0, 1.0}, {12.0, 2.0}}),
       true,
       12.0,
       {R::agrees, R::winner},
       "position 12.000 s (support 3.00, 2 result(s))"},
      {"a wider gap splits",
       proposals({{10.0, 1.0}, {12.0001, 3.0}}),
       true,
       12.0001,
       {R::superseded, R::winner},
       "position 12.000 s (support 3.00); 1 weaker position(s) superseded (best 1.00)"},
      {"weaker group superseded",
       proposals({{50.0, 3.0}, {300.0, 1.0}}),
       true,
       50.0,
       {R::winner, R::superseded},
       "position 50.000 s (support 3.00); 1 weaker position(s) superseded (best 1.00)"},
      {"half the support competes",
       proposals({{50.0, 3.0}, {300.0, 1.5}}),
       false,
       50.0,
       {R::competing, R::competing},
       "2 device positions with comparable support (3.00 vs 1.50; repeated content?)"},
      {"the runner-up decides, the third is superseded",
       proposals({{10.0, 4.0}, {100.0, 1.0}, {200.0, 2.5}}),
       false,
       10.0,
       {R::competing, R::superseded, R::competing},
       "3 device positions with comparable support (4.00 vs 2.50; repeated content?)"},
      {"equal groups: the earlier ranks first",
       proposals({{300.0, 2.0}, {20.0, 2.0}}),
       false,
       20.0,
       {R::competing, R::competing},
       "2 device positions with comparable support (2.00 vs 2.00; repeated content?)"},
      {"no evidence anywhere competes",
       proposals({{10.0, 0.0}, {100.0, 0.0}}),
       false,
       10.0,
       {R::competing, R::competing},
       "2 device positions with comparable support (0.00 vs 0.00; repeated content?)"},
      {"equal supports in the best group: the earliest wins",
       proposals({{31.0, 2.0}, {30.0, 2.0}}),
       true,
       30.0,
       {R::agrees, R::winner},
       "position 30.000 s (support 4.00, 2 result(s))"},
      {"same position and support: the first input wins",
       proposals({{30.0, 2.0}, {30.0, 2.0}}),
       true,
       30.0,
       {R::winner, R::agrees},
       "position 30.000 s (support 4.00, 2 result(s))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArbiterOutcome outcome = arbitrate(c.proposals.inputs(), kRunOptions);
    EXPECT_EQ(outcome.found, c.found);
    // Found and competing are opposites here because each case has usable candidates; with none,
    // both are false.
    EXPECT_EQ(outcome.competing, !c.found);
    EXPECT_DOUBLE_EQ(outcome.position, c.position);
    EXPECT_EQ(outcome.roles, c.roles);
    EXPECT_EQ(outcome.explanation, c.explanation);
  }
}

TEST(Arbitrate, SupportsOfTheTwoLeadingGroups) {
  // The runner-up is second by support, not by position or input order: 2.5 at 200 s comes before
  // 1.0 at 100 s. The temporary proposals live until the call returns, and just numbers are read
  // afterwards.
  const ArbiterOutcome outcome = arbitrate(proposals({{10.0, 4.0}, {100.0, 1.0}, {200.0, 2.5}}).inputs(), kRunOptions);
  EXPECT_DOUBLE_EQ(outcome.support, 4.0);
  EXPECT_DOUBLE_EQ(outcome.runnerUpSupport, 2.5);
}

// A clip heard at two places of the device timeline, each from a file starting at 0: the seconds of
// the clip that each place's fingerprint segments (5 s, bit error rate 0.1) and timing windows
// (2 s, r 0.9) matched.
struct Heard {
  double position;
  std::vector<std::pair<double, double>> segments;  // (from, to) seconds of the clip, in 5 s steps
  std::vector<double> timingWindows;                // their starts, seconds of the clip
};

// Leaves the support field at its default, so the results differ just in offset, segments and
// points.
SyncResult heardAt(const Heard& heard) {
  SyncResult r;
  r.status = SyncStatus::verified;
  r.hasOffset = true;
  r.offsetSeconds = heard.position;
  // A rest shorter than 5 s adds no segment; {0, 80} gives 16. Start frames count from the start
  // of the file, hence position + t: clip second 0 at position 100 is frame 3125. 156 frames of
  // 0.032 s last 4.992 s, so consecutive segments do not overlap.
  for (const auto& [from, to] : heard.segments)
    for (double t = from; t + 5 <= to; t += 5)
      r.segments.push_back({.startFrameA = std::llround((heard.position + t) / 0.032),
                            .frames = 156,
                            .ber = 0.1,
                            .evaluated = true,
                            .matched = true});
  // The added 1 is half the 2 s window, which puts the point at the window's middle.
  for (const double t : heard.timingWindows) r.points.push_back({heard.position + t + 1, heard.position, 1.0, 0.9});
  return r;
}

// Two places of comparable support: the sound of the clip that matches at one of them only
// settles it, when it is enough and the other has no comparable sound of its own.
TEST(Arbitrate, OwnSoundSettlesComparablePlaces) {
  struct Case {
    const char* name;
    Heard first, second;
    std::optional<double> position;  // none: competing
  };
  // A lead of 20 s (80 against 60) settles the place, and so do three timing windows past 60 s,
  // but a single 5 s segment does not. In the last case each place has 10 s of its own, 60 to 70
  // against 50 to 60, so neither wins.
  const std::vector<Case> cases = {
      {"the whole clip matches at one place, its first 60 s at both", {100, {{0, 80}}, {}}, {300, {{0, 60}}, {}}, 100},
      {"the same, the later place matching whole", {100, {{0, 60}}, {}}, {300, {{0, 80}}, {}}, 300},
      {"only timing windows match the rest", {100, {{0, 60}}, {}}, {300, {{0, 60}}, {62, 70, 78}}, 300},
      {"the same stretches at both", {100, {{0, 60}}, {65}}, {300, {{0, 60}}, {65}}, std::nullopt},
      {"one stretch more is too little", {100, {{0, 65}}, {}}, {300, {{0, 60}}, {}}, std::nullopt},
      {"each has stretches of its own", {100, {{0, 50}, {60, 70}}, {}}, {300, {{0, 60}}, {}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Named locals, because the inputs hold their addresses during the call.
    const SyncResult first = heardAt(c.first), second = heardAt(c.second);
    const ArbiterOutcome outcome = arbitrate({{0.0, &first}, {0.0, &second}}, kRunOptions);
    EXPECT_EQ(outcome.found, c.position.has_value()) << outcome.explanation;
    EXPECT_EQ(outcome.competing, !c.position.has_value()) << outcome.explanation;
    if (c.position) {
      EXPECT_DOUBLE_EQ(outcome.position, *c.position);
      // Exact comparison works because both sides come from the same whole-number literals. The
      // losing place is expected as superseded, not competing, once its rival's own sound has
      // decided.
      const bool firstWins = *c.position == c.first.position;
      EXPECT_EQ(outcome.roles, (std::vector<ArbiterRole>{firstWins ? ArbiterRole::winner : ArbiterRole::superseded,
                                                         firstWins ? ArbiterRole::superseded : ArbiterRole::winner}));
    }
  }
}

}  // namespace
}  // namespace qvl::sync
