#include "fp/reference_spectra.h"

#include "fp/cross_correlation.h"

namespace qvl::fp {

const ReferenceSpectra::Spectra& ReferenceSpectra::at(
    Kind kind, size_t transformSize, const std::function<std::vector<std::vector<float>>()>& makeSeries) {
  Entry* entry = nullptr;
  {
    const std::lock_guard lock(mutex_);
    std::unique_ptr<Entry>& slot = entries_[{kind, transformSize}];
    if (!slot) slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  std::call_once(entry->made, [&] {
    for (const std::vector<float>& series : makeSeries())
      realSpectrum(series, transformSize, entry->spectra.emplace_back());
  });
  return entry->spectra;
}

}  // namespace qvl::fp
