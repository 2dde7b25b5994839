#include "fp/fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "foundation/cpu_features.h"

namespace qvl::fp {

namespace {

// Larger transforms are permuted in tiles of 2^kTileBits by 2^kTileBits points (16 KB).
constexpr int kTileBits = 5;
constexpr int kTiledFromBits = 2 * kTileBits + 2;

}  // namespace

FFT::FFT(size_t n) : size(n) {
  if (n < 2 || !std::has_single_bit(n)) throw std::invalid_argument("FFT size must be a power of two");
  twiddles.resize(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    twiddles[k] = {std::cos(angle), std::sin(angle)};
  }
  const int bits = std::countr_zero(n);
  bitReverse.resize(n);
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    bitReverse[i] = r;
    if (i < r && bits < kTiledFromBits) swaps_.push_back({i, r});
  }
  // Per stage, per butterfly: (wr, wr) in one table and (-wi, wi) in the other, so that the
  // product is one multiply-add pair of vectors.
  stageReal_.reserve(2 * (n - 1));
  stageImag_.reserve(2 * (n - 1));
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t step = n / len;
    for (size_t j = 0; j < len / 2; ++j) {
      const std::complex<double> w = twiddles[j * step];
      stageReal_.insert(stageReal_.end(), {w.real(), w.real()});
      stageImag_.insert(stageImag_.end(), {-w.imag(), w.imag()});
    }
  }
}

size_t FFT::nextPow2(size_t n) { return n <= 2 ? 2 : std::bit_ceil(n); }

void FFT::run(std::complex<double>* data, bool inverse) const {
  if (inverse)
    transform<true>(data, size);
  else
    transform<false>(data, size);
}

void FFT::inverse(std::complex<double>* data, size_t count) const { transform<true>(data, std::min(count, size)); }

// The butterfly's product t = x w is (xr wr - xi wi, xr wi + xi wr), computed as
// x * (wr, wr) + swap(x) * (-wi, wi): the same roundings, term for term, as std::complex
// multiplication of finite values, without its library call for infinities. Contraction is off, so
// no fused multiply-add changes a result; the AVX and AVX-512 paths do the same operations four and
// eight lanes wide.
namespace {

using V2 = double __attribute__((vector_size(16)));

// (im, re) for each of the sizeof(V) / 16 complex values (re, im) of x.
template <typename V>
[[gnu::always_inline]] inline void swapParts(V& out, const V& x) {
  if constexpr (sizeof(V) == 16)
    out = __builtin_shufflevector(x, x, 1, 0);
  else if constexpr (sizeof(V) == 32)
    out = __builtin_shufflevector(x, x, 1, 0, 3, 2);
  else
    out = __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6);
}

// t = x w for sizeof(V) / 16 points; w1 and w2 hold the twiddles as (wr, wr) and (-wi, wi) pairs.
template <typename V, bool Inverse>
[[gnu::always_inline]] inline void twiddled(V& t, const V& x, const V& w1, V w2) {
  if constexpr (Inverse) w2 = -w2;  // the conjugate twiddle
  V swapped;
  swapParts(swapped, x);
  t = x * w1 + swapped * w2;
}

// The butterflies of one block, sizeof(V) / 16 of them per vector, with the stage's twiddle
// tables wr and wi.
template <typename V, bool Inverse>
[[gnu::always_inline]] inline void butterflies(double* lo, double* hi, size_t doubles, const double* wr,
                                               const double* wi) {
  for (size_t j = 0; j < doubles; j += sizeof(V) / sizeof(double)) {
    V w1, w2, x, u, t;
    __builtin_memcpy(&w1, wr + j, sizeof w1);
    __builtin_memcpy(&w2, wi + j, sizeof w2);
    __builtin_memcpy(&x, hi + j, sizeof x);
    __builtin_memcpy(&u, lo + j, sizeof u);
    twiddled<V, Inverse>(t, x, w1, w2);
    const V sum = u + t, difference = u - t;
    __builtin_memcpy(lo + j, &sum, sizeof sum);
    __builtin_memcpy(hi + j, &difference, sizeof difference);
  }
}

// Two stages in one pass over the points: for each group (a, b, c, d) at offsets 0, half, 2 half
// and 3 half of a block, the first stage's butterflies (a, b) and (c, d) with twiddle A, then the
// second's (a, c) with twiddle B0 and (b, d) with B1: the operations of the two stages, each on
// the same operands, with half the loads and stores.
template <typename V, bool Inverse>
[[gnu::always_inline]] inline void butterflyPairs(double* p0, double* p1, double* p2, double* p3, size_t doubles,
                                                  const double* wrA, const double* wiA, const double* wrB0,
                                                  const double* wiB0, const double* wrB1, const double* wiB1) {
  constexpr size_t kLanes = sizeof(V) / sizeof(double);
  for (size_t j = 0; j < doubles; j += kLanes) {
    V a, b, c, d, wr, wi, wr0, wi0, wr1, wi1;
    __builtin_memcpy(&a, p0 + j, sizeof a);
    __builtin_memcpy(&b, p1 + j, sizeof b);
    __builtin_memcpy(&c, p2 + j, sizeof c);
    __builtin_memcpy(&d, p3 + j, sizeof d);
    __builtin_memcpy(&wr, wrA + j, sizeof wr);
    __builtin_memcpy(&wi, wiA + j, sizeof wi);
    __builtin_memcpy(&wr0, wrB0 + j, sizeof wr0);
    __builtin_memcpy(&wi0, wiB0 + j, sizeof wi0);
    __builtin_memcpy(&wr1, wrB1 + j, sizeof wr1);
    __builtin_memcpy(&wi1, wiB1 + j, sizeof wi1);
    V t1, t2, t3, t4;
    twiddled<V, Inverse>(t1, b, wr, wi);
    twiddled<V, Inverse>(t2, d, wr, wi);
    const V a1 = a + t1, b1 = a - t1, c1 = c + t2, d1 = c - t2;
    twiddled<V, Inverse>(t3, c1, wr0, wi0);
    twiddled<V, Inverse>(t4, d1, wr1, wi1);
    const V a2 = a1 + t3, c2 = a1 - t3, b2 = b1 + t4, d2 = b1 - t4;
    __builtin_memcpy(p0 + j, &a2, sizeof a2);
    __builtin_memcpy(p1 + j, &b2, sizeof b2);
    __builtin_memcpy(p2 + j, &c2, sizeof c2);
    __builtin_memcpy(p3 + j, &d2, sizeof d2);
  }
}

// The butterflies of a block of 2 half points that the first `count` points of the whole
// transform need: those of positions below min(half, count), every later stage taking only the
// first count points of each block; rounded up to whole vectors of `V`.
template <typename V>
size_t neededButterflies(size_t half, size_t count) {
  constexpr size_t kPoints = sizeof(V) / 16;
  return std::min(half, (count + kPoints - 1) / kPoints * kPoints);
}

// The stages from `half` to `end` (exclusive), two at a time while two remain, as far as the
// first `count` points need them. The twiddle pointers advance by a stage's table, 2 half doubles.
template <typename V, bool Inverse>
[[gnu::always_inline]] inline void stagesInPairs(double* d, size_t n, size_t half, size_t end, const double* wr,
                                                 const double* wi, size_t count) {
  for (; 2 * half < end; wr += 6 * half, wi += 6 * half, half *= 4) {
    // A group's second stage needs positions below min(2 half, count): those of groups below
    // min(half, count).
    const size_t used = neededButterflies<V>(half, count);
    const double *wrB = wr + 2 * half, *wiB = wi + 2 * half;
    for (size_t start = 0; start < n; start += 4 * half) {
      double* p = d + 2 * start;
      butterflyPairs<V, Inverse>(p, p + 2 * half, p + 4 * half, p + 6 * half, 2 * used, wr, wi, wrB, wiB,
                                 wrB + 2 * half, wiB + 2 * half);
    }
  }
  if (half < end) {
    const size_t used = neededButterflies<V>(half, count);
    for (size_t start = 0; start < n; start += 2 * half)
      butterflies<V, Inverse>(d + 2 * start, d + 2 * (start + half), 2 * used, wr, wi);
  }
}

template <bool Inverse>
void stageV2(double* d, size_t n, size_t half, const double* wr, const double* wi, size_t count) {
  const size_t used = neededButterflies<V2>(half, count);
  for (size_t start = 0; start < n; start += 2 * half)
    butterflies<V2, Inverse>(d + 2 * start, d + 2 * (start + half), 2 * used, wr, wi);
}

// Two butterflies per vector, for the stages from half = 2 up to `end`.
template <bool Inverse>
__attribute__((target("avx"))) void stagesAvx(double* d, size_t n, size_t half, size_t end, const double* wr,
                                              const double* wi, size_t count) {
  using V4 = double __attribute__((vector_size(32)));
  stagesInPairs<V4, Inverse>(d, n, half, end, wr, wi, count);
}

// Four butterflies per vector, for the stages from half = 4 on.
template <bool Inverse>
__attribute__((target("avx512f"))) void stagesAvx512(double* d, size_t n, size_t half, const double* wr,
                                                     const double* wi, size_t count) {
  using V8 = double __attribute__((vector_size(64)));
  stagesInPairs<V8, Inverse>(d, n, half, n, wr, wi, count);
}

}  // namespace

// An index's bits [hi | mid | lo], hi and lo kTileBits wide, reverse to [rev lo | rev mid | rev hi]:
// the points of one mid value (a tile: 32 runs of 32 adjacent points) trade places only with
// those of the reversed mid value. Both tiles are copied out run by run and written back run by
// run, transposed: swapping in index order instead misses the cache on almost every far point,
// and the runs of a tile lie a power of two apart, so even a tile read in place column by column
// would evict itself from the cache.
void FFT::permute(std::complex<double>* data) const {
  const int bits = std::countr_zero(size);
  if (bits < kTiledFromBits) {
    for (const auto& [i, j] : swaps_) std::swap(data[i], data[j]);
    return;
  }
  constexpr size_t kSide = size_t{1} << kTileBits;
  const int midBits = bits - 2 * kTileBits;
  const size_t row = size_t{1} << (bits - kTileBits);  // one step of hi
  std::array<size_t, kSide> reversed{};
  for (size_t k = 0; k < kSide; ++k) reversed[k] = bitReverse[k] >> (bits - kTileBits);
  std::array<std::complex<double>, kSide * kSide> tileA, tileB;
  const auto copyOut = [&](size_t mid, std::array<std::complex<double>, kSide * kSide>& tile) {
    for (size_t hi = 0; hi < kSide; ++hi)
      std::copy_n(data + hi * row + (mid << kTileBits), kSide, tile.data() + hi * kSide);
  };
  // Point (hi, mid, lo) takes the point (rev lo, other mid, rev hi) of `from`.
  const auto writeBack = [&](size_t mid, const std::array<std::complex<double>, kSide * kSide>& from) {
    for (size_t hi = 0; hi < kSide; ++hi) {
      std::complex<double>* out = data + hi * row + (mid << kTileBits);
      for (size_t lo = 0; lo < kSide; ++lo) out[lo] = from[reversed[lo] * kSide + reversed[hi]];
    }
  };
  for (size_t mid = 0; mid < (size_t{1} << midBits); ++mid) {
    const size_t reversedMid = bitReverse[mid << kTileBits] >> kTileBits;
    if (reversedMid < mid) continue;  // exchanged from the other side
    copyOut(mid, tileA);
    if (reversedMid == mid) {
      writeBack(mid, tileA);
      continue;
    }
    copyOut(reversedMid, tileB);
    writeBack(mid, tileB);
    writeBack(reversedMid, tileA);
  }
}

template <bool Inverse>
void FFT::transform(std::complex<double>* data, size_t count) const {
  permute(data);
  stageV2<Inverse>(reinterpret_cast<double*>(data), size, 1, stageReal_.data(), stageImag_.data(), count);
  laterStages<Inverse>(data, count);
}

// Stage 1 of forward() with its points made on the way in by `point(j)`: the butterfly at
// positions (2m, 2m + 1) takes the points bitReverse[2m] and bitReverse[2m] + n/2. The same
// operations on the same operands as storing the points, permuting them and running stage 1.
template <typename Point>
void FFT::forwardOfPoints(const Point& point, std::complex<double>* data) const {
  const size_t n = size;
  auto* d = reinterpret_cast<double*>(data);
  V2 w1, w2;
  __builtin_memcpy(&w1, stageReal_.data(), sizeof w1);
  __builtin_memcpy(&w2, stageImag_.data(), sizeof w2);
  for (size_t m = 0; m < n / 2; ++m) {
    const size_t i = bitReverse[2 * m];
    const V2 u = point(i), h = point(i + n / 2);
    V2 t;
    twiddled<V2, false>(t, h, w1, w2);
    const V2 sum = u + t, difference = u - t;
    __builtin_memcpy(d + 4 * m, &sum, sizeof sum);
    __builtin_memcpy(d + 4 * m + 2, &difference, sizeof difference);
  }
  laterStages<false>(data, n);
}

void FFT::forwardOfWindowed(const float* x, const double* window, std::complex<double>* data) const {
  forwardOfPoints([&](size_t j) { return V2{static_cast<double>(x[j]) * window[j], 0.0}; }, data);
}

void FFT::forwardOfPairs(std::span<const float> x, std::complex<double>* data) const {
  const size_t reals = x.size();
  forwardOfPoints(
      [&](size_t j) {
        const size_t at = 2 * j;
        return V2{at < reals ? static_cast<double>(x[at]) : 0.0, at + 1 < reals ? static_cast<double>(x[at + 1]) : 0.0};
      },
      data);
}

template <bool Inverse>
void FFT::laterStages(std::complex<double>* data, size_t count) const {
  const size_t n = size;
  auto* d = reinterpret_cast<double*>(data);
  const double* wr = stageReal_.data() + 2;
  const double* wi = stageImag_.data() + 2;
  if (cpuHasAvx512() && n >= 8) {
    stagesAvx<Inverse>(d, n, 2, 4, wr, wi, count);
    stagesAvx512<Inverse>(d, n, 4, wr + 4, wi + 4, count);
    return;
  }
  if (cpuHasAvx()) {
    stagesAvx<Inverse>(d, n, 2, n, wr, wi, count);
    return;
  }
  for (size_t half = 2; half < n; wr += 2 * half, wi += 2 * half, half *= 2)
    stageV2<Inverse>(d, n, half, wr, wi, count);
}

namespace {

// Lane shuffles of sizeof(V) / 16 complex values (re, im, re, im ...).
template <typename V>
[[gnu::always_inline]] inline void reverseBins(V& out, const V& x) {
  if constexpr (sizeof(V) == 32)
    out = __builtin_shufflevector(x, x, 2, 3, 0, 1);
  else
    out = __builtin_shufflevector(x, x, 6, 7, 4, 5, 2, 3, 0, 1);
}

// Real parts kept and imaginary parts negated (conjugate), or the other way round.
template <typename V, bool Real>
[[gnu::always_inline]] inline void negateParts(V& out, const V& x) {
  const V n = -x;
  if constexpr (sizeof(V) == 32)
    out = Real ? __builtin_shufflevector(x, n, 4, 1, 6, 3) : __builtin_shufflevector(x, n, 0, 5, 2, 7);
  else
    out = Real ? __builtin_shufflevector(x, n, 8, 1, 10, 3, 12, 5, 14, 7)
               : __builtin_shufflevector(x, n, 0, 9, 2, 11, 4, 13, 6, 15);
}

// (wr, wr) and (-wi, wi) per twiddle, as twiddled takes them.
template <typename V>
[[gnu::always_inline]] inline void splitTwiddles(V& w1, V& w2, const V& w) {
  V imag;
  if constexpr (sizeof(V) == 32) {
    w1 = __builtin_shufflevector(w, w, 0, 0, 2, 2);
    imag = __builtin_shufflevector(w, w, 1, 1, 3, 3);
  } else {
    w1 = __builtin_shufflevector(w, w, 0, 0, 2, 2, 4, 4, 6, 6);
    imag = __builtin_shufflevector(w, w, 1, 1, 3, 3, 5, 5, 7, 7);
  }
  negateParts<V, true>(w2, imag);
}

// The real transform's steps around the half-size transform, sizeof(V) / 16 bins k at a time with
// their mirror bins m - k: each lane does what the loop of RealFFT::forward or inverse does for
// one k, so the bins come out the same. Returns the first k left to that loop: the one from which
// a block and its mirror would overlap.
template <typename V, bool Inverse>
[[gnu::always_inline]] inline size_t realStepsWith(double* d, const std::complex<double>* twiddles, size_t m) {
  constexpr size_t kBins = sizeof(V) / 16;
  V half, halves;  // (0.5, 0.5 ...) and (0.5, -0.5 ...)
  for (size_t lane = 0; lane < 2 * kBins; ++lane) half[lane] = 0.5, halves[lane] = lane % 2 == 0 ? 0.5 : -0.5;
  size_t k = 1;
  for (; 2 * k + 2 * kBins - 2 < m; k += kBins) {
    double* low = d + 2 * k;
    double* high = d + 2 * (m - k - kBins + 1);
    V p, mirror, q, w, w1, w2;
    __builtin_memcpy(&p, low, sizeof p);
    __builtin_memcpy(&mirror, high, sizeof mirror);
    __builtin_memcpy(&w, twiddles + k, sizeof w);
    reverseBins(mirror, mirror);
    negateParts<V, false>(q, mirror);
    splitTwiddles(w1, w2, w);
    const V sum = p + q, difference = p - q;
    V lowOut, highOut, odd, turned;
    if constexpr (!Inverse) {
      // even = (p + q) / 2, odd = (p - q) / 2i, t = w odd; bin k = even + t, bin m - k = conj(even - t).
      const V even = half * sum;
      swapParts(odd, difference);
      odd = odd * halves;
      V t;
      twiddled<V, false>(t, odd, w1, w2);
      lowOut = even + t;
      negateParts<V, false>(highOut, even - t);
    } else {
      // odd = (p - q) conj(w); bin k = even + i odd, bin m - k = conj(even - i odd).
      twiddled<V, true>(odd, difference, w1, w2);
      swapParts(turned, odd);
      negateParts<V, true>(turned, turned);
      lowOut = sum + turned;
      negateParts<V, false>(highOut, sum - turned);
    }
    reverseBins(highOut, highOut);
    __builtin_memcpy(low, &lowOut, sizeof lowOut);
    __builtin_memcpy(high, &highOut, sizeof highOut);
  }
  return k;
}

template <bool Inverse>
__attribute__((target("avx"))) size_t realStepsAvx(double* d, const std::complex<double>* twiddles, size_t m) {
  return realStepsWith<double __attribute__((vector_size(32))), Inverse>(d, twiddles, m);
}

template <bool Inverse>
__attribute__((target("avx512f"))) size_t realStepsAvx512(double* d, const std::complex<double>* twiddles, size_t m) {
  return realStepsWith<double __attribute__((vector_size(64))), Inverse>(d, twiddles, m);
}

template <bool Inverse>
size_t realSteps(std::complex<double>* data, const std::complex<double>* twiddles, size_t m) {
  auto* d = reinterpret_cast<double*>(data);
  if (cpuHasAvx512()) return realStepsAvx512<Inverse>(d, twiddles, m);
  if (cpuHasAvx()) return realStepsAvx<Inverse>(d, twiddles, m);
  return 1;
}

}  // namespace

RealFFT::RealFFT(size_t n) : size(n), half_(n == 2 ? nullptr : &sharedFft(n < 2 ? 0 : n / 2)) {
  twiddles_.resize(n / 4 + 1);
  for (size_t k = 0; k <= n / 4; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    twiddles_[k] = {std::cos(angle), std::sin(angle)};
  }
}

// With z[j] = x[2j] + i x[2j+1] and Z its transform of m = n/2 points, the even and odd samples'
// transforms are E[k] = (Z[k] + conj Z[m-k]) / 2 and O[k] = (Z[k] - conj Z[m-k]) / 2i, and
// X[k] = E[k] + w^k O[k] with w = e^(-2 pi i/n). Bins k and m - k are made from the same pair,
// and w^(m-k) = -conj(w^k), so a quarter of the twiddles serves.
void RealFFT::forward(std::complex<double>* data) const {
  if (half_) half_->forward(data);
  fromHalfTransform(data);
}

void RealFFT::forward(std::span<const float> x, std::complex<double>* data) const {
  if (half_)
    half_->forwardOfPairs(x, data);
  else
    data[0] = {x.size() > 0 ? x[0] : 0.0f, x.size() > 1 ? x[1] : 0.0f};
  fromHalfTransform(data);
}

void RealFFT::fromHalfTransform(std::complex<double>* data) const {
  const size_t m = size / 2;
  const std::complex<double> z0 = data[0];
  data[0] = {z0.real() + z0.imag(), 0.0};
  data[m] = {z0.real() - z0.imag(), 0.0};
  for (size_t k = realSteps<false>(data, twiddles_.data(), m); k <= m / 2; ++k) {
    // p = Z[k], q = conj Z[m-k]; even = (p + q) / 2, odd = (p - q) / 2i, t = w odd.
    const double pr = data[k].real(), pi = data[k].imag();
    const double qr = data[m - k].real(), qi = -data[m - k].imag();
    const double er = 0.5 * (pr + qr), ei = 0.5 * (pi + qi);
    const double orr = 0.5 * (pi - qi), oi = -0.5 * (pr - qr);
    const double wr = twiddles_[k].real(), wi = twiddles_[k].imag();
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    data[k] = {er + tr, ei + ti};
    // Bin m - k: its even part is conj(even), its odd part conj(odd), its twiddle -conj(w).
    data[m - k] = {er - tr, -(ei - ti)};
  }
}

// The forward steps undone: E[k] = (X[k] + conj X[m-k]) / 2, O[k] = (X[k] - conj X[m-k]) / 2 w^-k,
// Z[k] = E[k] + i O[k]; the factor 2 is kept so that forward then inverse multiplies by n.
void RealFFT::inverse(std::complex<double>* data) const { inverse(data, size); }

void RealFFT::inverse(std::complex<double>* data, size_t count) const {
  const size_t m = size / 2;
  const double first = data[0].real(), last = data[m].real();
  data[0] = {first + last, first - last};
  for (size_t k = realSteps<true>(data, twiddles_.data(), m); k <= m / 2; ++k) {
    // p = X[k], q = conj X[m-k]; even = p + q, odd = (p - q) conj(w), Z[k] = even + i odd.
    const double pr = data[k].real(), pi = data[k].imag();
    const double qr = data[m - k].real(), qi = -data[m - k].imag();
    const double er = pr + qr, ei = pi + qi;
    const double dr = pr - qr, di = pi - qi;
    const double wr = twiddles_[k].real(), wi = -twiddles_[k].imag();
    const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
    data[k] = {er - oi, ei + orr};
    data[m - k] = {er + oi, -(ei - orr)};
  }
  if (half_) half_->inverse(data, (count + 1) / 2);
}

namespace {

// One transform of each size for the whole process, made on first use.
template <typename Transform>
const Transform& sharedTransform(size_t n) {
  if (n < 2 || !std::has_single_bit(n)) throw std::invalid_argument("FFT size must be a power of two");
  struct Slot {
    std::once_flag once;
    std::unique_ptr<const Transform> transform;
  };
  // Never destroyed: a run's threads may still be using a transform while the process exits.
  static auto& slots = *new std::array<Slot, 64>;
  Slot& slot = slots[std::countr_zero(n)];
  std::call_once(slot.once, [&] { slot.transform = std::make_unique<const Transform>(n); });
  return *slot.transform;
}

}  // namespace

const FFT& sharedFft(size_t n) { return sharedTransform<FFT>(n); }

const RealFFT& sharedRealFft(size_t n) { return sharedTransform<RealFFT>(n); }

}  // namespace qvl::fp
