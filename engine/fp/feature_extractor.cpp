#include "fp/feature_extractor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "foundation/sample_queue.h"
#include "fp/fft.h"

namespace qvl::fp {
namespace {

constexpr int kEnvelopeBands = 6;

// Periodic Hann window: the period is the frame length, not one less.
std::vector<double> hannWindow(size_t n) {
  std::vector<double> w(n);
  for (size_t j = 0; j < n; ++j)
    w[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
  return w;
}

// Bin nearest to the point j/bands of the way from minHz to maxHz on a log scale.
long logScaleBin(const FeatureParams& p, int j, double binWidth) {
  return std::lround(p.minHz * std::pow(p.maxHz / p.minHz, static_cast<double>(j) / p.bands) / binWidth);
}

}  // namespace

struct FeatureExtractor::Impl {
  struct Peak {
    int32_t frame;
    int16_t bin;  // absolute short-spectrum bin
    float value;
  };

  explicit Impl(const FeatureParams& params);
  void push(const float* samples, size_t count);
  void pushSilence(int64_t count);
  FeatureSet finish();
  bool frameReady(int64_t frame, int64_t pushed) const;
  void processFrame(const float* at);
  void silentFrames(int64_t count);
  void repeatLastFrame(int64_t count);
  void pickPeaks(int64_t frame);
  void pairLandmarks();

  FeatureParams p;
  const FFT& shortFft;
  const FFT& longFft;
  std::vector<std::complex<double>> shortBuffer, longBuffer;
  std::vector<double> shortWindow, longWindow;
  std::vector<int> bandEdges;
  int lowBin = 0, highBin = 0;
  int envelopeFirst[kEnvelopeBands] = {}, envelopeEnd[kEnvelopeBands] = {};
  int64_t pad = 0;  // zeros before the first sample, so the long window is centred on the short one

  SampleQueue buffer;  // from the next frame's start on; dropped() is that start's index
  int64_t pushedSamples = 0;
  int64_t lastSound = -1;  // buffer index of the last sample that is not zero
  // Silent frames in a row whose making changed nothing (band means, previous levels): once a
  // peak neighbourhood of them has passed, every further silent frame is a copy.
  int64_t steadySilentFrames = 0;

  std::vector<double> power;  // |X|^2 of the short spectrum, shared by envelope and landmark rows
  std::vector<double> levels, previousLevels;
  bool hasPrevious = false;
  std::vector<double> binMeans;
  bool binMeansReady = false;
  std::vector<std::vector<float>> peakRows;
  std::vector<uint64_t> candidateBits;  // pickPeaks' local maxima of row t, bit i for bin i
  std::vector<const float*> nearRows;   // pickPeaks' rows of the frames around t, frame by frame
  int64_t framesProcessed = 0, nextPeakFrame = 0;
  std::vector<Peak> peaks;
  std::vector<Peak> survivors;

  FeatureSet out;
};

FeatureExtractor::Impl::Impl(const FeatureParams& params)
    : p([&] {
        FeatureParams adjusted = params;
        adjusted.longFftSize = std::max(params.longFftSize, params.fftSize);
        return adjusted;
      }()),
      shortFft(sharedFft(static_cast<size_t>(std::max(p.fftSize, 0)))),
      longFft(sharedFft(static_cast<size_t>(std::max(p.longFftSize, 0)))) {
  const int fftSize = p.fftSize, longSize = p.longFftSize;
  shortBuffer.resize(fftSize);
  longBuffer.resize(longSize);
  shortWindow = hannWindow(fftSize);
  longWindow = hannWindow(longSize);

  const double longBinWidth = static_cast<double>(p.sampleRate) / longSize;
  for (int j = 0; j <= p.bands; ++j) {
    long edge = logScaleBin(p, j, longBinWidth);
    if (j == 0)
      edge = std::max(edge, 0L);
    else if (edge <= bandEdges.back())
      edge = bandEdges.back() + 1;
    // Only nonsensical parameters reach past the spectrum; keep their reads inside it.
    bandEdges.push_back(static_cast<int>(std::min<long>(edge, longSize)));
  }

  const double binWidth = static_cast<double>(p.sampleRate) / fftSize;
  lowBin = static_cast<int>(std::clamp<long>(std::lround(p.minHz / binWidth), 0, fftSize / 2));
  highBin = static_cast<int>(std::clamp<long>(std::lround(p.maxHz / binWidth), lowBin, fftSize / 2));
  for (int e = 0; e < kEnvelopeBands; ++e) {
    const long lo = logScaleBin(p, p.bands * e / kEnvelopeBands, binWidth);
    const long hi = logScaleBin(p, p.bands * (e + 1) / kEnvelopeBands, binWidth);
    const long first = std::max(lo, 1L);
    const long end = std::max(std::min<long>(hi, fftSize / 2), first + 1);
    envelopeFirst[e] = static_cast<int>(std::min<long>(first, fftSize));
    envelopeEnd[e] = static_cast<int>(std::min<long>(end, fftSize));
  }

  pad = (longSize - fftSize) / 2;
  buffer.pushSilence(static_cast<size_t>(pad));
  power.resize(fftSize);
  levels.resize(std::max(p.bands, 0));
  binMeans.resize(highBin - lowBin);
  peakRows.assign(2 * std::max(p.peakNeighbourFrames, 0) + 1, std::vector<float>(highBin - lowBin));
  out.params = p;
}

bool FeatureExtractor::Impl::frameReady(int64_t frame, int64_t pushed) const {
  const int64_t windowReach = (p.longFftSize + p.fftSize) / 2;  // samples the long window needs past t*hop
  return pushed >= frame * p.hop + p.fftSize && pushed >= frame * p.hop + windowReach;
}

void FeatureExtractor::Impl::push(const float* samples, size_t count) {
  for (size_t i = count; i-- > 0;)
    if (samples[i] != 0.0f) {
      lastSound = pad + pushedSamples + static_cast<int64_t>(i);
      break;
    }
  buffer.push(samples, count);
  pushedSamples += static_cast<int64_t>(count);
  while (frameReady(framesProcessed, pushedSamples))
    processFrame(framesProcessed * p.hop > lastSound ? nullptr
                                                     : buffer.data() + (framesProcessed * p.hop - buffer.dropped()));
  buffer.drop(static_cast<size_t>(framesProcessed * p.hop - buffer.dropped()));
}

void FeatureExtractor::Impl::pushSilence(int64_t count) {
  // A long window of real zeros first: afterwards no frame still to come reaches a sound.
  const int64_t lead = std::clamp<int64_t>(count, 0, p.longFftSize);
  const std::vector<float> zeros(static_cast<size_t>(lead), 0.0f);
  push(zeros.data(), zeros.size());
  if (count == lead) return;
  const int64_t pushed = pushedSamples + (count - lead);
  const int64_t reach = std::max<int64_t>(p.fftSize, (p.longFftSize + p.fftSize) / 2);
  if (pushed >= reach) {
    const int64_t lastReady = (pushed - reach) / p.hop;  // the last frame the zeros complete
    if (lastReady >= framesProcessed) silentFrames(lastReady - framesProcessed + 1);
  }
  // The zeros from the next frame's start on are the only ones still read.
  const int64_t queuedEnd = buffer.dropped() + static_cast<int64_t>(buffer.size());
  const int64_t end = pad + pushed;
  const int64_t keepFrom = std::min(framesProcessed * p.hop, end);
  if (keepFrom <= queuedEnd) {
    buffer.drop(static_cast<size_t>(std::max<int64_t>(keepFrom - buffer.dropped(), 0)));
    buffer.pushSilence(static_cast<size_t>(end - queuedEnd));
  } else {
    buffer.restartAt(keepFrom);
    buffer.pushSilence(static_cast<size_t>(end - keepFrom));
  }
  pushedSamples = pushed;
}

FeatureSet FeatureExtractor::Impl::finish() {
  // A frame exists while its short window holds more than fftSize - hop real samples; zeros stand
  // in for everything past the last sample.
  while (pushedSamples - framesProcessed * p.hop > p.fftSize - p.hop) {
    const size_t windowEnd = static_cast<size_t>(framesProcessed * p.hop - buffer.dropped() + p.longFftSize);
    if (buffer.size() < windowEnd) buffer.pushSilence(windowEnd - buffer.size());
    processFrame(framesProcessed * p.hop > lastSound ? nullptr
                                                     : buffer.data() + (framesProcessed * p.hop - buffer.dropped()));
  }
  while (nextPeakFrame < framesProcessed) pickPeaks(nextPeakFrame++);
  pairLandmarks();
  out.samples = pushedSamples;
  return std::move(out);
}

// `at` null: a frame that sees only zeros; its spectra are zero without being transformed.
void FeatureExtractor::Impl::processFrame(const float* at) {
  const bool silent = at == nullptr;
  double sumSquares = 0.0;
  if (!silent) {
    longFft.forwardOfWindowed(at, longWindow.data(), longBuffer.data());
    const float* shortAt = at + pad;
    shortFft.forwardOfWindowed(shortAt, shortWindow.data(), shortBuffer.data());
    for (int j = 0; j < p.fftSize; ++j) sumSquares += static_cast<double>(shortAt[j]) * shortAt[j];
  }
  const float energyDb = static_cast<float>(10.0 * std::log10(sumSquares / p.fftSize + 1e-12));

  // Sub-fingerprint band levels, floored relative to the loudest band of the frame.
  double loudest = 0.0;
  for (int j = 0; j < p.bands; ++j) {
    double e = 0.0;
    if (!silent)
      for (int k = bandEdges[j]; k < bandEdges[j + 1]; ++k) e += std::norm(longBuffer[k]);
    levels[j] = e;
    loudest = std::max(loudest, e);
  }
  const double floor = loudest * std::pow(10.0, p.bandFloorDb / 10.0) + 1e-10;
  for (double& level : levels) level = std::log10(level + floor);

  uint32_t fingerprint = 0, mask = 0;
  float onset = 0.0f;
  const bool levelsKept = hasPrevious && levels == previousLevels;
  if (hasPrevious) {
    const int bits = std::min(p.bands - 1, 32);
    for (int i = 0; i < bits; ++i) {
      const double d = (levels[i] - levels[i + 1]) - (previousLevels[i] - previousLevels[i + 1]);
      if (d > 0) fingerprint |= 1u << i;
      if (std::abs(d) >= p.maskThreshold) mask |= 1u << i;
    }
    for (int j = 0; j < p.bands; ++j) onset += static_cast<float>(std::max(0.0, levels[j] - previousLevels[j]));
  }
  std::swap(levels, previousLevels);
  levels.resize(previousLevels.size());
  hasPrevious = true;

  for (int k = 0; k < p.fftSize; ++k) power[k] = silent ? 0.0 : std::norm(shortBuffer[k]);
  for (int e = 0; e < kEnvelopeBands; ++e) {
    double sum = 0.0;
    for (int k = envelopeFirst[e]; k < envelopeEnd[e]; ++k) sum += power[k];
    out.envelope.push_back(static_cast<float>(std::log10(sum + 1e-10)));
  }
  out.fingerprints.push_back(fingerprint);
  out.masks.push_back(mask);
  out.energyDb.push_back(energyDb);
  out.onset.push_back(onset);

  // Landmark row: log power whitened by each bin's running mean; silent frames give no peaks but
  // still move the means.
  std::vector<float>& row = peakRows[framesProcessed % static_cast<int64_t>(peakRows.size())];
  const bool audible = energyDb >= static_cast<float>(p.silenceDb);
  bool meansMoved = !binMeansReady;
  for (int k = lowBin; k < highBin; ++k) {
    const double v = std::log10(power[k] + 1e-10);
    double& mean = binMeans[k - lowBin];
    if (!binMeansReady) mean = v;
    const double d = v - mean;
    row[k - lowBin] = audible ? static_cast<float>(d) : -10.0f;
    const double before = mean;
    mean += 0.02 * d;
    meansMoved = meansMoved || mean != before;
  }
  steadySilentFrames = silent && levelsKept && !meansMoved ? steadySilentFrames + 1 : 0;
  binMeansReady = true;

  ++framesProcessed;
  while (nextPeakFrame + p.peakNeighbourFrames < framesProcessed) pickPeaks(nextPeakFrame++);
}

void FeatureExtractor::Impl::silentFrames(int64_t count) {
  const int64_t ring = static_cast<int64_t>(peakRows.size());
  const auto quiet = [&](const std::vector<float>& row) {
    return std::all_of(row.begin(), row.end(), [&](float v) { return v < p.peakThreshold; });
  };
  for (; count > 0; --count) {
    if (steadySilentFrames > ring && quiet(peakRows[(framesProcessed - 1) % ring])) {
      repeatLastFrame(count);
      return;
    }
    processFrame(nullptr);
  }
}

// Copies of the last frame: every row of its peak neighbourhood is the same quiet row, so the
// copies hold no peak and leave the running state as it is.
void FeatureExtractor::Impl::repeatLastFrame(int64_t count) {
  const size_t n = static_cast<size_t>(count);
  out.fingerprints.insert(out.fingerprints.end(), n, out.fingerprints.back());
  out.masks.insert(out.masks.end(), n, out.masks.back());
  out.energyDb.insert(out.energyDb.end(), n, out.energyDb.back());
  out.onset.insert(out.onset.end(), n, out.onset.back());
  const size_t last = out.envelope.size() - kEnvelopeBands;
  out.envelope.reserve(out.envelope.size() + n * kEnvelopeBands);
  for (size_t i = 0; i < n; ++i)
    for (size_t e = 0; e < kEnvelopeBands; ++e) out.envelope.push_back(out.envelope[last + e]);
  framesProcessed += count;
  nextPeakFrame = std::max(nextPeakFrame, framesProcessed - p.peakNeighbourFrames);
}

// A peak is a local maximum above the threshold that no value of its neighbourhood beats; ties go
// to the earliest frame, then the lowest bin.
void FeatureExtractor::Impl::pickPeaks(int64_t t) {
  const int64_t ringSize = static_cast<int64_t>(peakRows.size());
  const std::vector<float>& r = peakRows[t % ringSize];
  const int n = static_cast<int>(r.size());
  if (n < 3) return;
  const int64_t firstFrame = std::max<int64_t>(t - p.peakNeighbourFrames, 0);
  const int64_t lastFrame = std::min<int64_t>(t + p.peakNeighbourFrames, framesProcessed - 1);

  // The rows of the frames around t, in frame order.
  nearRows.clear();
  for (int64_t f = firstFrame; f <= lastFrame; ++f) nearRows.push_back(peakRows[f % ringSize].data());
  const int own = static_cast<int>(t - firstFrame);

  // Local maxima above the threshold, found without a branch per bin: whether a bin qualifies is
  // as good as random, so a branch would be mispredicted half the time.
  candidateBits.assign((static_cast<size_t>(n) + 63) / 64, 0);
  for (int i = 1; i <= n - 2; ++i) {
    const bool candidate = (r[i] >= p.peakThreshold) & (r[i] >= r[i - 1]) & (r[i] >= r[i + 1]);
    candidateBits[static_cast<size_t>(i) / 64] |= static_cast<uint64_t>(candidate) << (i % 64);
  }

  survivors.clear();
  for (size_t word = 0; word < candidateBits.size(); ++word)
    for (uint64_t bits = candidateBits[word]; bits != 0; bits &= bits - 1) {
      const int i = static_cast<int>(word * 64) + std::countr_zero(bits);
      const float v = r[i];
      const int lo = std::max(i - p.peakNeighbourBins, 0), hi = std::min(i + p.peakNeighbourBins, n - 1);
      bool beaten = false;
      for (int f = 0; f < static_cast<int>(nearRows.size()) && !beaten; ++f) {
        const float* other = nearRows[f];
        if (f < own) {
          for (int k = lo; k <= hi && !beaten; ++k) beaten = other[k] >= v;
        } else if (f == own) {
          for (int k = lo; k <= hi && !beaten; ++k) beaten = other[k] > v || (other[k] == v && k < i);
        } else {
          for (int k = lo; k <= hi && !beaten; ++k) beaten = other[k] > v;
        }
      }
      if (!beaten) survivors.push_back({static_cast<int32_t>(t), static_cast<int16_t>(lowBin + i), v});
    }

  const size_t keep = static_cast<size_t>(std::max(p.peaksPerFrame, 0));
  if (survivors.size() > keep) {
    std::partial_sort(survivors.begin(), survivors.begin() + keep, survivors.end(),
                      [](const Peak& a, const Peak& b) { return a.value > b.value; });
    survivors.resize(keep);
    std::sort(survivors.begin(), survivors.end(), [](const Peak& a, const Peak& b) { return a.bin < b.bin; });
  }
  peaks.insert(peaks.end(), survivors.begin(), survivors.end());
}

// Each anchor pairs with the following peaks of later frames within maxDt frames and maxDf bins,
// at most fanOut of them; the list is ordered by frame, then bin.
void FeatureExtractor::Impl::pairLandmarks() {
  for (size_t a = 0; a < peaks.size(); ++a) {
    int paired = 0;
    for (size_t b = a + 1; b < peaks.size() && paired < p.fanOut; ++b) {
      if (peaks[b].frame == peaks[a].frame) continue;
      const int32_t dt = peaks[b].frame - peaks[a].frame;
      if (dt > p.maxDt) break;
      const int32_t df = peaks[b].bin - peaks[a].bin;
      if (std::abs(df) > p.maxDf) continue;
      out.landmarks.push_back({landmarkHash(peaks[a].bin, df, dt), peaks[a].frame});
      ++paired;
    }
  }
  std::sort(out.landmarks.begin(), out.landmarks.end(), [](const Landmark& x, const Landmark& y) {
    return x.hash != y.hash ? x.hash < y.hash : x.frame < y.frame;
  });
}

FeatureExtractor::FeatureExtractor(const FeatureParams& params) : impl_(std::make_unique<Impl>(params)) {}
FeatureExtractor::~FeatureExtractor() = default;

void FeatureExtractor::push(const float* samples, size_t count) { impl_->push(samples, count); }
void FeatureExtractor::pushSilence(int64_t count) { impl_->pushSilence(count); }

FeatureSet FeatureExtractor::finish() { return impl_->finish(); }

}  // namespace qvl::fp
