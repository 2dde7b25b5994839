#include "fp/pearson.h"

#include <cmath>

namespace qvl::fp {

double pearson(const float* x, const float* y, size_t n) {
  double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < n; ++i) {
    const float a = x[i], b = y[i];
    sx += a;
    sy += b;
    sxy += a * b;
    sxx += a * a;
    syy += b * b;
  }
  const double dn = static_cast<double>(n);
  const double vx = sxx - sx * sx / dn, vy = syy - sy * sy / dn;
  return vx > 0 && vy > 0 ? (sxy - sx * sy / dn) / std::sqrt(vx * vy) : 0.0;
}

}  // namespace qvl::fp
