#pragma once

#include <cstdint>
#include <vector>

#include "foundation/sample_queue.h"

namespace qvl::audio {

// Streaming polyphase resampler with a Kaiser-windowed sinc kernel (β = 9), mono float.
// Output sample n stands at input position n × up / down; the owner pushes input samples onto
// `input`, then calls produce(), which drops the input no later output needs; finish() ends the
// input once.
struct StreamResampler {
  int64_t up = 1;            // input rate / gcd
  int64_t down = 1;          // output rate / gcd
  int64_t phases = 1;        // kernel rows: min(down, 1024)
  int64_t half = 1;          // half the kernel length, in input samples
  int64_t taps = 2;          // kernel length: 2 × half
  std::vector<float> table;  // phases rows of taps coefficients, each row summing to 1
  SampleQueue input;         // buffered input; its front is input-timeline index base()
  int64_t origin = 0;        // input-timeline index of the queue's first sample: the zeros before input 0
  int64_t produced = 0;      // output samples so far
  int64_t endMark = 0;       // real input samples, known once finished
  bool flushed = false;
  // Position of output `produced`: whole input index nextPos plus nextRem / down, kept
  // incrementally so that no product n × up can overflow.
  int64_t nextPos = 0;
  int64_t nextRem = 0;
  // Input index of the last non-zero sample seen, and how far the input has been looked at: an
  // output whose kernel lies wholly after the last non-zero sample is exactly +0 and needs no
  // dot product (long silences and filled gaps cost almost nothing).
  int64_t lastNonZero = 0;
  int64_t scanned = 0;

  // cutoff is relative to the output Nyquist frequency when downsampling; taps counts the sinc
  // zero-crossing intervals the kernel spans. Rates below 1 are taken as 1 and the relative
  // cutoff is held in [0.01, 1], so no input can build an unbounded kernel.
  StreamResampler(int32_t inRate, int32_t outRate, double cutoff, int32_t taps);

  int64_t base() const { return origin + input.dropped(); }
  // Appends to `out` every output sample the buffered input allows.
  void produce(SampleQueue& out, bool final = false);
  // Takes `count` zero input samples: the outputs that still reach earlier input are appended to
  // `out`; the zero outputs that follow them are only counted (the result), and the zeros they
  // stand for are never stored. Pushing the zeros and producing gives the same samples.
  int64_t pushSilence(int64_t count, SampleQueue& out);
  // Ends the input (once): pads the kernel's reach with zeros and produces the remaining samples,
  // ceil(real inputs × outRate / inRate) outputs in all.
  void finish(SampleQueue& out);
  // Single-precision sum of `taps` products, added in the same order on every processor.
  float dot(const float* coefficients, const float* samples) const;
};

}  // namespace qvl::audio
