/*
 * Small numeric helpers that work on the caller's numbers and keep no state; the line fit takes
 * its weighted means first and measures deviations from them in a second pass.
 */
#include "sync/statistics.h"

#include <algorithm>

namespace qvl::sync {

// The list is taken by value, so sorting leaves the caller's order alone. For 4, 1, 3, 2 the
// sorted middle pair is 2 and 3, giving 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t h = values.size() / 2;
  return values.size() % 2 ? values[h] : (values[h - 1] + values[h]) / 2;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

LineFit fitLine(std::span<const double> times, std::span<const double> values, std::span<const double> weights) {
  const auto weightOf = [&](size_t i) { return weights.empty() ? 1.0 : weights[i]; };
  LineFit fit;
  double sumTimes = 0, sumValues = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    fit.weight += weightOf(i);
    sumTimes += weightOf(i) * times[i];
    sumValues += weightOf(i) * values[i];
  }
  // Written as a negation so that a NaN total also returns the empty fit, before the divisions.
  if (!(fit.weight > 0)) return {};
  fit.meanTime = sumTimes / fit.weight;
  fit.meanValue = sumValues / fit.weight;
  double covariance = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    const double dt = times[i] - fit.meanTime;
    fit.spread += weightOf(i) * dt * dt;
    covariance += weightOf(i) * dt * (values[i] - fit.meanValue);
  }
  if (fit.spread > 0) fit.slope = covariance / fit.spread;
  return fit;
}

}  // namespace qvl::sync
