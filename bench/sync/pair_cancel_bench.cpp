// How soon a long pair stops once its run is cancelled: a 2-hour recording against 1 h 50 min of
// itself, cancelled at moments spread over the time the uncancelled match takes. The latency is
// the time from setting the flag to syncPair's return; the goal is below a second at any moment.
// The cold case matches as the first pair of a run does, without the reference's kept transforms,
// and is cancelled at moments spread over its candidate search, which then transforms both
// recordings' onsets and envelopes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "fp/kept_transforms.h"
#include "support/test_recording.h"
#include "sync/candidate_list.h"
#include "sync/sync_engine.h"

namespace {

using namespace qvl;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 16000;
constexpr int kPieceSeconds = 600;
constexpr int kPieces = 12;  // two hours
constexpr int kMoments = 12;

// A mono 16-bit WAVE file of the pieces first..last - 1, each 10 minutes of its own recording,
// written a piece at a time so that two hours never sit in memory.
void writePieces(const std::filesystem::path& path, int first, int last) {
  const uint32_t dataBytes = static_cast<uint32_t>(last - first) * kPieceSeconds * kRate * 2;
  const std::vector<uint8_t> header = test::pcmWaveHead(1, kRate, 16, dataBytes).bytes;
  const auto tmp = path.parent_path() / ("tmp." + path.filename().string());
  std::ofstream out(tmp, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (int piece = first; piece < last; ++piece) {
    const std::vector<uint8_t> pcm = test::littleEndianBytes(
        test::pcm16(test::makeRecording(kPieceSeconds, kRate, 900 + static_cast<uint32_t>(piece))));
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  }
  out.close();
  std::filesystem::rename(tmp, path);
}

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / "qvl-bench-pair-cancel-v1";
    std::filesystem::create_directories(d / "cache");
    if (!std::filesystem::exists(d / "reference.wav")) writePieces(d / "reference.wav", 0, kPieces);
    if (!std::filesystem::exists(d / "clip.wav")) writePieces(d / "clip.wav", 1, kPieces);
    return d;
  }();
  return dir;
}

const sync::SyncEngine& engine() {
  static const sync::SyncEngine e = [] {
    sync::SyncOptions options;
    options.cacheDir = folder() / "cache";
    return sync::SyncEngine{options};
  }();
  return e;
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The reference as prepared, or as a first pair meets it: with none of its transforms made yet.
sync::PreparedMedia referenceFor(const sync::PreparedMedia& prepared, bool cold) {
  sync::PreparedMedia reference = prepared;
  if (cold) reference.transforms = std::make_shared<fp::KeptTransforms>();
  return reference;
}

// Seconds the candidate search of the pair takes with a cold reference.
double searchSeconds(const sync::PreparedMedia& prepared, const sync::PreparedMedia& b) {
  const sync::PreparedMedia a = referenceFor(prepared, true);
  sync::CandidateList list;
  const Clock::time_point begin = Clock::now();
  sync::gatherCandidates(a.features, b.features, sync::SyncOptions{}, nullptr, list, a.transforms.get());
  return secondsSince(begin);
}

void pairCancelLatency(benchmark::State& state, bool cold) {
  const sync::PreparedMedia prepared = engine().prepare(folder() / "reference.wav", nullptr, {}).media;
  const sync::PreparedMedia b = engine().prepare(folder() / "clip.wav", nullptr, {}).media;
  for (auto _ : state) {
    const sync::PreparedMedia first = referenceFor(prepared, cold);
    const Clock::time_point begin = Clock::now();
    const sync::SyncResult full = engine().syncPair(first, b, nullptr);
    const double whole = secondsSince(begin);
    if (full.status != sync::SyncStatus::verified) state.SkipWithError("the uncancelled pair is not verified");
    const double span = cold ? searchSeconds(prepared, b) : whole;

    double worst = 0, sum = 0;
    int measured = 0, unsaid = 0;
    for (int k = 0; k < kMoments; ++k) {
      const sync::PreparedMedia a = referenceFor(prepared, cold);
      CancellationToken token;
      Clock::time_point ended;
      sync::SyncStatus status = sync::SyncStatus::failed;
      std::thread matcher([&] {
        status = engine().syncPair(a, b, &token).status;
        ended = Clock::now();
      });
      std::this_thread::sleep_for(std::chrono::duration<double>(span * (k + 0.5) / kMoments));
      const Clock::time_point cancelledAt = Clock::now();
      token.cancelled = true;
      matcher.join();
      if (ended < cancelledAt) continue;  // finished before the flag was set
      unsaid += status != sync::SyncStatus::cancelled;
      const double latency = std::chrono::duration<double>(ended - cancelledAt).count();
      worst = std::max(worst, latency);
      sum += latency;
      ++measured;
    }
    state.counters["uncancelled_s"] = whole;
    if (cold) state.counters["search_s"] = span;
    state.counters["worst_latency_s"] = worst;
    state.counters["mean_latency_s"] = measured ? sum / measured : 0.0;
    state.counters["moments"] = measured;
    state.counters["not_reported_cancelled"] = unsaid;
  }
}

void BM_PairCancelLatency(benchmark::State& state) { pairCancelLatency(state, false); }
BENCHMARK(BM_PairCancelLatency)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_PairCancelLatencyColdReference(benchmark::State& state) { pairCancelLatency(state, true); }
BENCHMARK(BM_PairCancelLatencyColdReference)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
