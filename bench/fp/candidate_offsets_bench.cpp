#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "fp/envelope_correlation.h"
#include "fp/feature_set.h"
#include "fp/fingerprint_scan.h"
#include "fp/landmark_vote.h"
#include "fp/offset_evaluation.h"
#include "fp/onset_correlation.h"

namespace {

using qvl::fp::FeatureSet;

// Features of the shape the extractor makes: 32 ms frames, up to 15 landmarks a frame with
// anchor bins, bin and frame distances in their real ranges. B is a stretch of A.
FeatureSet features(size_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> bin(13, 242), df(-63, 63), dt(1, 40), count(0, 15);
  FeatureSet s;
  for (size_t t = 0; t < frames; ++t) {
    s.fingerprints.push_back(static_cast<uint32_t>(random()));
    s.masks.push_back(static_cast<uint32_t>(random()) | static_cast<uint32_t>(random()));
    s.energyDb.push_back(-40.0f + 30.0f * unit(random));
    s.onset.push_back(unit(random) < 0.1f ? 5.0f * unit(random) : 0.1f * unit(random));
    for (int band = 0; band < 6; ++band) s.envelope.push_back(-3.0f + 2.0f * unit(random));
    for (int k = count(random); k > 0; --k)
      s.landmarks.push_back({qvl::fp::landmarkHash(bin(random), df(random), dt(random)), static_cast<int32_t>(t)});
  }
  std::sort(s.landmarks.begin(), s.landmarks.end(),
            [](const auto& x, const auto& y) { return x.hash != y.hash ? x.hash < y.hash : x.frame < y.frame; });
  return s;
}

FeatureSet stretch(const FeatureSet& s, size_t from, size_t frames) {
  FeatureSet out;
  const auto cut = [&](const auto& v, size_t per) {
    return std::vector(v.begin() + from * per, v.begin() + (from + frames) * per);
  };
  out.fingerprints = cut(s.fingerprints, 1);
  out.masks = cut(s.masks, 1);
  out.energyDb = cut(s.energyDb, 1);
  out.onset = cut(s.onset, 1);
  out.envelope = cut(s.envelope, 6);
  for (const auto& l : s.landmarks)
    if (l.frame >= static_cast<int32_t>(from) && l.frame < static_cast<int32_t>(from + frames))
      out.landmarks.push_back({l.hash, l.frame - static_cast<int32_t>(from)});
  return out;
}

constexpr size_t kHourFrames = 112500;  // 60 minutes at 32 ms
constexpr size_t kFiveMinFrames = 9375;

struct Pair {
  FeatureSet reference;
  FeatureSet clip;
};

Pair makePair(size_t referenceFrames, uint32_t seed, size_t clipFrom, size_t clipFrames) {
  Pair p{features(referenceFrames, seed), {}};
  p.clip = stretch(p.reference, clipFrom, clipFrames);
  return p;
}

const Pair& pair() {
  static const Pair p = makePair(kHourFrames, 1, 40000, kFiveMinFrames);
  return p;
}

void BM_LandmarkVote(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::landmarkVote(p.reference, p.clip, 10, 50));
}
BENCHMARK(BM_LandmarkVote)->Unit(benchmark::kMillisecond);

void BM_OnsetCorrelation(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::onsetCorrelation(p.reference, p.clip, 10, true));
}
BENCHMARK(BM_OnsetCorrelation)->Unit(benchmark::kMillisecond);

void BM_EnvelopeCorrelation(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::multibandEnvelopeCorrelation(p.reference, p.clip, 10));
}
BENCHMARK(BM_EnvelopeCorrelation)->Unit(benchmark::kMillisecond);

// The three whole-file measures of one pair: the figure the goal is set for.
void BM_ThreeMeasures60MinBy5Min(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qvl::fp::landmarkVote(p.reference, p.clip, 10, 50));
    benchmark::DoNotOptimize(qvl::fp::onsetCorrelation(p.reference, p.clip, 10, true));
    benchmark::DoNotOptimize(qvl::fp::multibandEnvelopeCorrelation(p.reference, p.clip, 10));
  }
}
BENCHMARK(BM_ThreeMeasures60MinBy5Min)->Unit(benchmark::kMillisecond);

void BM_EvaluateOffset5Min(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::evaluateOffset(p.reference, p.clip, 40000, 156, 0.3, 0.5));
}
BENCHMARK(BM_EvaluateOffset5Min)->Unit(benchmark::kMicrosecond);

// A one-minute clip inside a twenty-minute recording: the pair the exhaustive scans are sized for.
constexpr size_t kTwentyMinFrames = 37500;
constexpr size_t kOneMinFrames = 1875;

const Pair& shortPair() {
  static const Pair p = makePair(kTwentyMinFrames, 2, 20000, kOneMinFrames);
  return p;
}

// The whole-file onset correlation over FFTs: the floor the scans are compared with.
void BM_OnsetCorrelation20MinBy1Min(benchmark::State& state) {
  const Pair& p = shortPair();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::onsetCorrelation(p.reference, p.clip, 10, true));
}
BENCHMARK(BM_OnsetCorrelation20MinBy1Min)->Unit(benchmark::kMillisecond);

// Argument: frames sampled per offset; 1875 compares every frame of the clip.
void BM_FingerprintScan20MinBy1Min(benchmark::State& state) {
  const Pair& p = shortPair();
  const size_t stride = static_cast<size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::fingerprintScan(p.reference, p.clip, 10, stride));
}
BENCHMARK(BM_FingerprintScan20MinBy1Min)->Arg(64)->Arg(256)->Arg(1875)->Unit(benchmark::kMillisecond);

// Argument: the lag range either way; 37500 reaches every offset.
void BM_OnsetNcc20MinBy1Min(benchmark::State& state) {
  const Pair& p = shortPair();
  const int64_t maxLag = state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(qvl::fp::onsetNcc(p.reference, p.clip, maxLag, 10));
}
BENCHMARK(BM_OnsetNcc20MinBy1Min)->Arg(1000)->Arg(37500)->Unit(benchmark::kMillisecond);

}  // namespace
