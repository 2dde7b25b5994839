#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace qvl::fp {

// Transforms of one file's onset and envelope series, kept so that every pair matched against
// that file (the recorder of a run, or a camera in a run without one) reuses them instead of
// transforming the same series again. Thread-safe: each is made at most once, outside the lock.
class ReferenceSpectra {
 public:
  enum class Kind { onset, envelope };
  using Spectrum = std::vector<std::complex<double>>;

  // The realSpectrum of series `index` of a kind (a band of the envelope) at the given transform
  // size; `makeSeries` runs only the first time that series and size are asked for. One series
  // at a time, so that a cancelled pair, or one waiting for another to make a series, waits for
  // one transform at most.
  const Spectrum& at(Kind kind, size_t index, size_t transformSize,
                     const std::function<std::vector<float>()>& makeSeries);

 private:
  struct Entry {
    std::once_flag made;
    Spectrum spectrum;
  };
  std::mutex mutex_;  // guards entries_ alone; taken with no other lock held
  std::map<std::tuple<Kind, size_t, size_t>, std::unique_ptr<Entry>> entries_;
};

}  // namespace qvl::fp
