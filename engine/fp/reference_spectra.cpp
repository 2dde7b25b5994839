#include "fp/reference_spectra.h"

#include "fp/cross_correlation.h"

namespace qvl::fp {

const ReferenceSpectra::Spectrum& ReferenceSpectra::at(Kind kind, size_t index, size_t transformSize,
                                                       const std::function<std::vector<float>()>& makeSeries) {
  Entry* entry = nullptr;
  {
    const std::lock_guard lock(mutex_);
    std::unique_ptr<Entry>& slot = entries_[{kind, index, transformSize}];
    if (!slot) slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  std::call_once(entry->made, [&] { realSpectrum(makeSeries(), transformSize, entry->spectrum); });
  return entry->spectrum;
}

}  // namespace qvl::fp
