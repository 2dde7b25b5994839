#pragma once

#include <cstddef>

namespace qvl::fp {

// Pearson correlation of x[0 .. n) with y[0 .. n): products and squares in single precision,
// sums in double; 0 when either series has no variance.
double pearson(const float* x, const float* y, size_t n);

}  // namespace qvl::fp
