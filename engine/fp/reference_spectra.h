#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qvl::fp {

// Transforms of one file's onset and envelope series, kept so that every pair matched against
// that file (the recorder of a run, or a camera in a run without one) reuses them instead of
// transforming the same series again. Thread-safe: each is made at most once, outside the lock.
class ReferenceSpectra {
 public:
  enum class Kind { onset, envelope };
  using Spectra = std::vector<std::vector<std::complex<double>>>;

  // The realSpectrum of each series `makeSeries` returns, at the given transform size;
  // `makeSeries` runs only the first time a kind and size are asked for.
  const Spectra& at(Kind kind, size_t transformSize,
                    const std::function<std::vector<std::vector<float>>()>& makeSeries);

 private:
  struct Entry {
    std::once_flag made;
    Spectra spectra;
  };
  std::mutex mutex_;  // guards entries_ alone; taken with no other lock held
  std::map<std::pair<Kind, size_t>, std::unique_ptr<Entry>> entries_;
};

}  // namespace qvl::fp
