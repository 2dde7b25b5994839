#pragma once

#include <span>
#include <vector>

namespace qvl::sync {

// Middle value of a list; the mean of the two middle values for an even count, 0 when empty.
double median(std::vector<double> values);

// Arithmetic mean, summed in order; NaN when empty.
double mean(const std::vector<double>& values);

// A least-squares line of values over times, about their weighted means:
// value(t) = meanValue + (t - meanTime) * slope.
struct LineFit {
  double weight = 0;     // total weight of the points; 0 fits nothing
  double meanTime = 0;   // weighted
  double meanValue = 0;  // weighted
  double spread = 0;     // weighted sum of squared time deviations; the slope is 0 unless above 0
  double slope = 0;

  double at(double t) const { return meanValue + (t - meanTime) * slope; }
  // The determinant of the normal equations, weight * spread: how well the times fix a slope.
  double determinant() const { return weight * spread; }
};

// The weighted least-squares line through (times[i], values[i]); every weight is 1 when `weights`
// is empty, else it holds one per point. Sums run about the means, so times far from 0 keep
// their precision.
LineFit fitLine(std::span<const double> times, std::span<const double> values, std::span<const double> weights = {});

}  // namespace qvl::sync
