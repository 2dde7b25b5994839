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

// The frequency-domain copies of one file's onset strengths and band levels. Every clip compared
// with that file needs the same copies; they are made by the first comparison that asks and kept
// for the rest. Thread-safe: each copy is made once, with the map's lock released.
class KeptTransforms {
 public:
  enum class Series { onsets, bandLevels };
  using Bins = std::vector<std::complex<double>>;

  // The transform of one series (`index` picks the band of band levels) zero-padded to
  // `transformSize` points, in the form the cross-correlation takes for its second signal.
  // `makeSeries` runs only the first time that series and size are asked for. Each series is made
  // on its own, so a caller that is cancelled, or that waits for another caller to finish a copy,
  // waits for one transform at most.
  const Bins& at(Series series, size_t index, size_t transformSize,
                 const std::function<std::vector<float>()>& makeSeries);

 private:
  struct Entry {
    std::once_flag made;
    Bins bins;
  };
  std::mutex mutex_;  // guards entries_ alone; taken with no other lock held
  std::map<std::tuple<Series, size_t, size_t>, std::unique_ptr<Entry>> entries_;
};

}  // namespace qvl::fp
