#include "fp/kept_transforms.h"

#include "fp/cross_correlation.h"

namespace qvl::fp {

const KeptTransforms::Bins& KeptTransforms::at(Series series, size_t index, size_t transformSize,
                                               const std::function<std::vector<float>()>& makeSeries) {
  Entry* entry = nullptr;
  {
    const std::lock_guard lock(mutex_);
    std::unique_ptr<Entry>& slot = entries_[{series, index, transformSize}];
    if (!slot) slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  // The transform runs after the lock is released: other series stay available meanwhile.
  std::call_once(entry->made, [&] { realSpectrum(makeSeries(), transformSize, entry->bins); });
  return entry->bins;
}

}  // namespace qvl::fp
