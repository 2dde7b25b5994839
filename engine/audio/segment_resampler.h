#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::audio {

// One bounded segment to resample; output index k stands at input position k × inRate / outRate,
// both timelines starting at the same instant.
struct SegmentResampleSpec {
  int64_t inStart = 0;  // input-timeline position of the buffer's first sample
  int32_t inRate = 0;
  int64_t outStart = 0;  // output-timeline index of the first sample wanted
  int32_t outRate = 0;
  double cutoffHz = 0.0;       // 0 or less: 0.45 × the lower rate
  int32_t zeroCrossings = 16;  // sinc zero crossings on each side of the kernel centre
};

// Extra input samples to read on each side of the segment: ceil(kernel half-width) + 2.
// 0 for rates below 1.
int64_t resampleMargin(const SegmentResampleSpec& spec);

// outCount samples from output index outStart, with a Blackman-windowed sinc. Taps that fall
// outside the buffer read as zeros but keep their weight. Rates below 1 give zeros.
std::vector<float> resampleSegment(const float* input, size_t count, const SegmentResampleSpec& spec, int64_t outCount);

// Resamples one segment after another, keeping the sampled kernel and each phase's tap weights
// while the rates and kernel stay the same: a pair's waveform windows all share them. Each
// segment comes out exactly as resampleSegment gives it.
class SegmentResampler {
 public:
  // resampleSegment's result, written into `out` (resized to outCount).
  void resample(const float* input, size_t count, const SegmentResampleSpec& spec, int64_t outCount,
                std::vector<float>& out);

 private:
  void keepFor(const SegmentResampleSpec& spec);
  double kernelAt(int64_t step);
  double kernelWeight(double steps);
  double phaseWeights(double phi, double* w);

  // What the kept values were made for.
  int32_t inRate_ = 0, outRate_ = 0, zeroCrossings_ = 0;
  double cutoffHz_ = 0.0;

  double e_ = 0.0;  // cutoff relative to the input Nyquist frequency
  double F_ = 0.0;  // kernel half-width in input samples
  int64_t halfTaps_ = 0, rateStep_ = 1;
  bool keepPhases_ = false;
  std::vector<double> kernel_;  // sampled every 1/1024 input sample, each entry made on first use
  std::vector<char> kernelMade_;
  std::vector<double> weights_, sums_;  // per phase, when kept
  std::vector<char> phaseMade_;
  std::vector<double> loose_;   // one phase's weights when they are not kept
  std::vector<double> planes_;  // the input split into its phases, for whole-number ratios
};

}  // namespace qvl::audio
