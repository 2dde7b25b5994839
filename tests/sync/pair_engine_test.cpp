#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/camera_shoot.h"
#include "support/generated_media.h"
#include "support/room_sound.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/pair_report.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

constexpr int kRate = 48000;

// A: 200 s of voice and music at 48 kHz; B: A from 12.345 s for 120 s.
std::vector<float> signalA() { return test::makeRecording(200, kRate, 1); }

std::filesystem::path recordingA() {
  return test::generatedMedia("pair_a_v1.wav",
                              [](const std::filesystem::path& p) { test::writeWave(p, signalA(), kRate); });
}

std::filesystem::path recordingB() {
  return test::generatedMedia("pair_b_v1.wav", [](const std::filesystem::path& p) {
    test::writeWave(p, test::cut(signalA(), kRate, 12.345, 132.345), kRate);
  });
}

// Another 120 s recording that shares nothing with A.
std::filesystem::path unrelated() {
  return test::generatedMedia("pair_unrelated_v1.wav", [](const std::filesystem::path& p) {
    test::writeWave(p, test::makeRecording(120, kRate, 77), kRate);
  });
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

PreparedMedia prepared(const SyncEngine& engine, const std::filesystem::path& file) {
  PrepareResult r = engine.prepare(file, nullptr, {});
  EXPECT_TRUE(r.ok) << r.error;
  return std::move(r.media);
}

class PairEngine : public ::testing::Test {
 protected:
  const SyncEngine engine{SyncOptions{}};
};

TEST_F(PairEngine, ExcerptAsWaveIsVerifiedToTheSample) {
  const PreparedMedia a = prepared(engine, recordingA()), b = prepared(engine, recordingB());
  const SyncResult r = engine.syncPair(a, b, nullptr);
  EXPECT_EQ(r.status, SyncStatus::verified) << SyncEngine::report(r, "A", "B");
  EXPECT_EQ(r.precision, OffsetPrecision::sample);
  EXPECT_LT(std::fabs(r.offsetSeconds - 12.345), 0.05e-3);
  EXPECT_EQ(r.offsetSamples, 592560);
  EXPECT_EQ(r.timeBase, Rational(1, 48000));
  EXPECT_EQ(r.timing.kind, TimingKind::constant);
  EXPECT_EQ(r.warning, "");
  EXPECT_GE(r.confidence, 0.8);
  EXPECT_EQ(r.channelsReference, a.channelsText);
  EXPECT_NO_THROW((void)nlohmann::json::parse(toJson(r, "A", "B")));

  // The other way round: A starts 12.345 s before B.
  const SyncResult reverse = engine.syncPair(b, a, nullptr);
  EXPECT_EQ(reverse.status, SyncStatus::verified) << SyncEngine::report(reverse, "B", "A");
  EXPECT_LT(std::fabs(reverse.offsetSeconds + 12.345), 0.05e-3);
  EXPECT_EQ(reverse.offsetSamples, -592560);
}

// An error near 21 ms would mean the reader did not honour the encoder's priming.
TEST_F(PairEngine, NoisyAacExcerptInMp4IsFoundToTheSample) {
  const auto mp4 = test::generatedMedia("pair_b_aac_noise_v1.mp4", [](const std::filesystem::path& p) {
    const std::filesystem::path wav = p.string() + ".wav";
    test::writeWave(wav, test::withPinkNoise(test::cut(signalA(), kRate, 12.345, 132.345), 10, 5), kRate);
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + wav.string() + "' -c:a aac -b:a 128k -f mp4 '" +
        p.string() + "'");
    std::filesystem::remove(wav);
  });
  const PreparedMedia a = prepared(engine, recordingA()), b = prepared(engine, mp4);
  const SyncResult r = engine.syncPair(a, b, nullptr);
  EXPECT_TRUE(r.status == SyncStatus::verified || r.status == SyncStatus::reliable) << SyncEngine::report(r, "A", "B");
  EXPECT_EQ(r.precision, OffsetPrecision::sample);
  EXPECT_LT(std::fabs(r.offsetSeconds - 12.345), 0.25e-3);
}

// 12 minutes at 16 kHz; B is ten minutes of it from 60 s on, played 20 ppm fast by sox
// (so the offset grows by 20 µs per second of A), or with 40 ms cut out at 300 s of B.
TEST_F(PairEngine, ClockDriftAndCutAreModelled) {
  constexpr int rate = 16000;
  const auto a = test::generatedMedia("pair_12min_v1.wav", [](const std::filesystem::path& p) {
    test::writeWave(p, test::makeRecording(720, rate, 3), rate);
  });
  const auto drifting = test::generatedMedia("pair_12min_drift_v1.wav", [&](const std::filesystem::path& p) {
    run("sox '" + a.string() + "' -t wav '" + p.string() + "' trim 60 600 speed 1.00002");
  });
  const auto cutOut = test::generatedMedia("pair_12min_cut_v1.wav", [&](const std::filesystem::path& p) {
    std::vector<float> b = test::cut(test::makeRecording(720, rate, 3), rate, 60, 660);
    b.erase(b.begin() + 300 * rate, b.begin() + 300 * rate + rate * 40 / 1000);
    test::writeWave(p, b, rate);
  });
  const PreparedMedia pa = prepared(engine, a);

  const SyncResult drift = engine.syncPair(pa, prepared(engine, drifting), nullptr);
  EXPECT_EQ(drift.timing.kind, TimingKind::drift) << SyncEngine::report(drift, "A", "B");
  ASSERT_TRUE(drift.driftPpm.has_value());
  EXPECT_NEAR(*drift.driftPpm, 20.0, 1.0);
  EXPECT_EQ(drift.warning.rfind("clock drift", 0), 0u) << drift.warning;
  EXPECT_NEAR(drift.offsetSeconds, 60.0, 0.5e-3);
  EXPECT_NE(drift.status, SyncStatus::verified);

  const SyncResult cut = engine.syncPair(pa, prepared(engine, cutOut), nullptr);
  EXPECT_EQ(cut.timing.kind, TimingKind::piecewise) << SyncEngine::report(cut, "A", "B");
  ASSERT_EQ(cut.timing.sections.size(), 2u);
  const TimingSection& before = cut.timing.sections[0];
  const TimingSection& after = cut.timing.sections[1];
  EXPECT_NEAR((after.offsetAtFrom - before.offsetAtFrom) * 1000, 40.0, 1.0);
  EXPECT_NEAR(before.offsetAtFrom, 60.0, 0.5e-3);
  EXPECT_EQ(cut.warning.rfind("offset changes inside the recording", 0), 0u) << cut.warning;
}

// A 40 s clip from 50 s of a recording, taken by a camera whose clock drifts: too short a stretch
// for a drift model, yet its offset must be the one where it starts, not where its middle is.
TEST_F(PairEngine, ShortDriftingClipIsPlacedWhereItStarts) {
  constexpr int rate = 16000;
  test::TempDir dir;
  const std::vector<float> event = test::makeRecording(120, rate, 3);
  test::writeWave(dir.path() / "a.wav", event, rate);
  const PreparedMedia a = prepared(engine, dir.path() / "a.wav");
  for (const double ppm : {40.0, -100.0}) {
    SCOPED_TRACE(ppm);
    test::writeWave(dir.path() / "b.wav", test::recordTake(event, rate, {"b.wav", 50, 40, ppm}), rate);
    const SyncResult r = engine.syncPair(a, prepared(engine, dir.path() / "b.wav"), nullptr);
    ASSERT_TRUE(r.hasOffset) << SyncEngine::report(r, "A", "B");
    EXPECT_NEAR(r.offsetSeconds, 50.0, 0.1e-3) << SyncEngine::report(r, "A", "B");
  }
}

TEST_F(PairEngine, RepeatedPhraseIsAmbiguousAndUnrelatedFilesDoNotMatch) {
  // 140 s of A-like sound with one 20 s phrase at 30 s and again at 90 s; B is the phrase.
  const std::vector<float> phrase = test::makeRecording(20, kRate, 21);
  const auto twice = test::generatedMedia("pair_phrase_twice_v1.wav", [&](const std::filesystem::path& p) {
    std::vector<float> a = test::makeRecording(140, kRate, 22);
    for (double at : {30.0, 90.0}) std::copy(phrase.begin(), phrase.end(), a.begin() + static_cast<long>(at * kRate));
    test::writeWave(p, a, kRate);
  });
  const auto once = test::generatedMedia("pair_phrase_v1.wav",
                                         [&](const std::filesystem::path& p) { test::writeWave(p, phrase, kRate); });
  const SyncResult ambiguous = engine.syncPair(prepared(engine, twice), prepared(engine, once), nullptr);
  EXPECT_EQ(ambiguous.status, SyncStatus::ambiguous) << SyncEngine::report(ambiguous, "A", "B");
  EXPECT_EQ(ambiguous.explanation.rfind("competing offset ", 0), 0u) << ambiguous.explanation;
  ASSERT_TRUE(ambiguous.alternativeOffset.has_value());
  EXPECT_NEAR(std::fabs(*ambiguous.alternativeOffset - ambiguous.offsetSeconds), 60.0, 0.1);

  const PreparedMedia a = prepared(engine, recordingA()), other = prepared(engine, unrelated());
  const SyncResult none = engine.syncPair(a, other, nullptr);
  EXPECT_EQ(none.status, SyncStatus::noMatch) << SyncEngine::report(none, "A", "other");
  EXPECT_FALSE(none.hasOffset);
  EXPECT_EQ(
      none.explanation.rfind("no fingerprint segment (BER < 0.30) and no waveform window (r >= 0.40) matched at ", 0),
      0u)
      << none.explanation;
  EXPECT_FALSE(engine.screenPair(a, other).found);
}

// Whenever the token is set while a pair is matched, the pair ends as cancelled: not with a
// verdict built on the windows measured before, and without an offset.
TEST_F(PairEngine, PairCancelledAtAnyStageSaysSo) {
  using Clock = std::chrono::steady_clock;
  const PreparedMedia a = prepared(engine, recordingA()), b = prepared(engine, recordingB());
  const Clock::time_point begin = Clock::now();
  ASSERT_EQ(engine.syncPair(a, b, nullptr).status, SyncStatus::verified);
  const auto whole = Clock::now() - begin;

  int cut = 0;
  for (const double share : {0.15, 0.5, 0.85}) {
    SCOPED_TRACE(share);
    CancellationToken token;
    std::atomic<bool> done{false};
    SyncResult r;
    std::thread matcher([&] {
      r = engine.syncPair(a, b, &token);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(whole * share));
    token.cancelled = true;
    const bool running = !done;
    matcher.join();
    if (!running) continue;
    ++cut;
    EXPECT_EQ(r.status, SyncStatus::cancelled) << SyncEngine::report(r, "A", "B");
    EXPECT_EQ(r.explanation, "cancelled");
    EXPECT_FALSE(r.hasOffset);
  }
  EXPECT_GT(cut, 0);

  CancellationToken cancelled;
  cancelled.cancelled = true;
  EXPECT_TRUE(engine.screenPair(a, b).found);
  EXPECT_FALSE(engine.screenPair(a, b, &cancelled).found);
}

TEST_F(PairEngine, CancelledTokenVideoOnlyFileAndAnalysisRate) {
  const PreparedMedia a = prepared(engine, recordingA()), b = prepared(engine, recordingB());
  CancellationToken token;
  token.cancelled = true;
  const SyncResult r = engine.syncPair(a, b, &token);
  EXPECT_EQ(r.status, SyncStatus::cancelled);
  EXPECT_EQ(r.explanation, "cancelled");
  EXPECT_FALSE(r.hasOffset);

  const PrepareResult video = engine.prepare(test::fixture("sync_video_only.mp4"), nullptr, {});
  EXPECT_FALSE(video.ok);
  EXPECT_FALSE(video.cancelled);
  EXPECT_EQ(video.error, "No audio stream");
  EXPECT_TRUE(video.media.features.fingerprints.empty());

  const PrepareResult stopped = engine.prepare(recordingB(), &token, {});
  EXPECT_FALSE(stopped.ok);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.error, "Cancelled");

  SyncOptions options;
  options.analysis.sampleRate = 16000;
  options.features.sampleRate = 8000;
  const SyncEngine at16k(options);
  const PrepareResult fine = at16k.prepare(recordingB(), nullptr, {});
  ASSERT_TRUE(fine.ok) << fine.error;
  EXPECT_EQ(fine.media.features.params.sampleRate, 16000);
  EXPECT_NEAR(static_cast<double>(fine.media.features.samples), 120.0 * 16000, 16);
}

// One engine and the same prepared files on four threads: the same answer each time; the
// quick screen agrees.
TEST_F(PairEngine, ConcurrentMatchesAgreeAndScreenAgrees) {
  const PreparedMedia a = prepared(engine, recordingA()), b = prepared(engine, recordingB());
  std::vector<SyncResult> results(4);
  std::vector<std::thread> threads;
  for (SyncResult& r : results) threads.emplace_back([&] { r = engine.syncPair(a, b, nullptr); });
  for (std::thread& t : threads) t.join();
  for (SyncResult& r : results) r.matchSeconds = 0;
  for (const SyncResult& r : results) EXPECT_EQ(toJson(r, "A", "B"), toJson(results[0], "A", "B"));
  EXPECT_EQ(results[0].status, SyncStatus::verified);

  const ScreenResult screen = engine.screenPair(a, b);
  EXPECT_TRUE(screen.found);
  EXPECT_NEAR(screen.offsetSeconds, 12.345, 0.032);
  EXPECT_GT(screen.matched, 10);
  EXPECT_LE(screen.matched, screen.evaluated);
}

// Two devices whose clocks part by 40 ppm share four minutes of sound, and their fingerprints
// judge nothing, as on noise-like sound: the waveform windows alone decide. Spread over the
// overlap, they lie 30 s apart and each misses the next by more than a millisecond, yet all
// of them agree with the pair's drifting offset.
TEST(DriftingPair, WindowsAloneLinkAPairWhoseClocksPartOverMinutes) {
  constexpr int rate = 8000;
  test::TempDir dir;
  const std::vector<float> event = test::makeRecording(330, rate, 21);
  test::writeWave(dir.path() / "a.wav", test::recordTake(event, rate, {"a.wav", 0, 320}), rate);
  test::writeWave(dir.path() / "b.wav", test::recordTake(event, rate, {"b.wav", 60, 240, 40}), rate);
  const SyncEngine engine{SyncOptions{}};
  PrepareResult a = engine.prepare(dir.path() / "a.wav", nullptr, {});
  PrepareResult b = engine.prepare(dir.path() / "b.wav", nullptr, {});
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  for (PrepareResult* made : {&a, &b})
    std::fill(made->media.features.masks.begin(), made->media.features.masks.end(), 0u);

  const SyncResult r = engine.syncPair(a.media, b.media, nullptr);
  EXPECT_TRUE(r.status == SyncStatus::reliable || r.status == SyncStatus::verified) << SyncEngine::report(r, "A", "B");
  EXPECT_EQ(r.fpMatched, 0);
  EXPECT_EQ(r.evidenceSegments, r.evaluatedSegments);
  EXPECT_NEAR(r.offsetSeconds, 60.0, 1e-3);
}

}  // namespace
}  // namespace qvl::sync
