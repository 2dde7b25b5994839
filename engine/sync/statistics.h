#pragma once

#include <vector>

namespace qvl::sync {

// Middle value of a list; the mean of the two middle values for an even count, 0 when empty.
double median(std::vector<double> values);

// Arithmetic mean, summed in order; NaN when empty.
double mean(const std::vector<double>& values);

}  // namespace qvl::sync
