#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qvl::fp {

// The spectra of the series one file offers as the reference of its pairs' correlations, made
// once per kind of series and transform size and then shared by every pair against that file.
// Thread-safe; every spectrum is made without the lock, at most once.
class ReferenceSpectra {
 public:
  enum class Kind { onset, envelope };
  using Spectra = std::vector<std::vector<std::complex<double>>>;

  // The real spectra (realSpectrum) at size e of the series `makeSeries` gives; `makeSeries` runs
  // only the first time a kind and size are asked for.
  const Spectra& at(Kind kind, size_t e, const std::function<std::vector<std::vector<float>>()>& makeSeries);

 private:
  struct Entry {
    std::once_flag made;
    Spectra spectra;
  };
  std::mutex mutex_;  // guards entries_ alone; taken with no other lock held
  std::map<std::pair<Kind, size_t>, std::unique_ptr<Entry>> entries_;
};

}  // namespace qvl::fp
