#include "sync/waveform_window.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_decoder.h"
#include "audio/segment_resampler.h"
#include "fp/cross_correlation.h"
#include "fp/pearson.h"

namespace qvl::sync {
namespace {

int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// B's window from `start`: kept from an earlier measurement or read and transformed now; null
// when the read fails or is cancelled.
const OtherWindow* otherWindow(audio::MixedSegmentReader& b, int32_t rate, int64_t start, int64_t length, size_t taper,
                               size_t transformSize, const CancellationToken* token, WindowWork& work) {
  const auto same = [&](const OtherWindow& w) {
    return w.rate == rate && w.start == start && w.length == length && w.taper == taper &&
           w.transformSize == transformSize;
  };
  for (size_t i = 0; i < work.keptCount; ++i)
    if (same(work.kept[i])) return &work.kept[i];
  const size_t bytes =
      static_cast<size_t>(length) * sizeof(float) + (transformSize / 2 + 1) * sizeof(std::complex<double>);
  const bool keep = !work.keptFile.empty() && work.keptBytes + bytes <= kKeptWindowBytes;
  if (keep && work.keptCount == work.kept.size()) work.kept.emplace_back();
  OtherWindow& w = keep ? work.kept[work.keptCount] : work.otherNow;
  if (!loadRefineWindow(b, rate, start, static_cast<uint64_t>(length), work.readB, work.resampleB, w.samples, token))
    return nullptr;
  work.taperedY.assign(w.samples.begin(), w.samples.end());
  fp::applyTukey(work.taperedY, taper, work.taperY);
  fp::realSpectrum(work.taperedY, transformSize, w.spectrum);
  w.rate = rate, w.start = start, w.length = length, w.taper = taper, w.transformSize = transformSize;
  if (keep) ++work.keptCount, work.keptBytes += bytes;
  return &w;
}

}  // namespace

void keepWindowsOf(WindowWork& work, const std::string& file) {
  if (work.keptFile == file) return;
  work.keptFile = file;
  work.keptCount = 0;
  work.keptBytes = 0;
}

bool loadRefineWindow(audio::MixedSegmentReader& reader, int32_t rate, int64_t start, uint64_t length,
                      std::vector<float>& buffer, audio::SegmentResampler& resampler, std::vector<float>& out,
                      const CancellationToken* token) {
  const int32_t q = reader.sampleRate;
  if (q < 1 || rate < 1) return false;
  audio::SegmentResampleSpec spec{0, q, start, rate, 0.0, 16};
  const int64_t margin = audio::resampleMargin(spec);
  const int64_t count = static_cast<int64_t>(length);
  const int64_t i0 = floorDiv(start * q, rate) - margin;
  const int64_t i1 = ceilDiv((start + count) * q, rate) + margin;
  if (reader.readMixed(i0, i1 - i0, buffer, token) != audio::kReadData) return false;
  spec.inStart = i0;
  resampler.resample(buffer.data(), buffer.size(), spec, count, out);
  return true;
}

RefinedSegment measureWindow(audio::MixedSegmentReader& a, audio::MixedSegmentReader& b, const SyncOptions& options,
                             double timeA, double expectedOffset, const CancellationToken* token, WindowWork& work) {
  RefinedSegment result;
  result.timeA = timeA;
  const int32_t rate = options.refineSampleRate;
  const int64_t n = std::llround(options.windowSeconds * rate);
  const int64_t s = std::llround(options.searchSeconds * rate);
  if (rate < 1 || n < 2 || s < 1) return result;
  const int64_t a0 = std::llround(rate * timeA);
  const int64_t b0 = std::llround((timeA - expectedOffset) * rate);

  std::vector<float>& x = work.x;
  if (!loadRefineWindow(a, rate, a0, static_cast<uint64_t>(n), work.readA, work.resampleA, x, token)) return result;
  // The correlation sees tapered copies; the correlation coefficient the untapered windows.
  const auto taper = static_cast<size_t>(options.tukeyFraction * static_cast<double>(n));
  const auto lags = static_cast<size_t>(2 * s + 1);
  const size_t transformSize = fp::searchedLagsSize(static_cast<size_t>(n), static_cast<size_t>(n + 2 * s), lags);
  const OtherWindow* y =
      otherWindow(b, rate, b0 - s, n + 2 * s, taper + static_cast<size_t>(s), transformSize, token, work);
  if (!y) return result;

  work.taperedX.assign(x.begin(), x.end());
  fp::applyTukey(work.taperedX, taper, work.taperX);
  // Only the lags searched, 0 … 2s, are made.
  fp::crossCorrelateSpectrum(work.taperedX, y->spectrum, transformSize, 1.0, options.bandLowHz / rate,
                             std::min(options.bandHighHz / rate, 0.5), lags, work.correlation);
  const std::vector<double>& c = work.correlation.r;

  double peak = -1e300, absSum = 0;
  int64_t q = 0;
  for (int64_t k = 0; k <= 2 * s; ++k) {
    const double v = c[static_cast<size_t>(k)];
    if (v > peak) peak = v, q = k;
    absSum += std::fabs(v);
  }
  double u = static_cast<double>(q);
  if (q > 0 && q < 2 * s) {
    const double before = c[static_cast<size_t>(q - 1)], after = c[static_cast<size_t>(q + 1)];
    const double den = before - 2 * peak + after;
    if (den < 0) u += std::clamp((before - after) * 0.5 / den, -0.5, 0.5);
  }
  result.offsetSeconds = (static_cast<double>(a0 + s - b0) - u) / rate;
  result.sharpness = peak / (absSum / static_cast<double>(2 * s + 1) + 1e-300);
  result.r = fp::pearson(x.data(), y->samples.data() + q, x.size());
  const int64_t margin = std::max<int64_t>(s / 10, 2);
  result.valid = q >= margin && q <= 2 * s - margin;
  return result;
}

}  // namespace qvl::sync
