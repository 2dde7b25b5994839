/*
 * Matches rates against the fixed list and labels them. Rates count as the same when their export
 * labels agree, so 30000/1001, labelled 29.97, isn't added beside the listed 29.97.
 */
#include "frame_rates.h"

#include <algorithm>
#include <cmath>

namespace qvl::shell {
namespace {

bool isWhole(double rate) { return rate == std::round(rate); }  // std::round: halves away from zero

}  // namespace

size_t nearestFrameRateIndex(double rate) {
  size_t best = 0;
  // A NaN makes each comparison false and so gives index 0.
  for (size_t i = 1; i < kFrameRates.size(); ++i)
    if (std::abs(kFrameRates[i] - rate) < std::abs(kFrameRates[best] - rate)) best = i;
  return best;
}

std::vector<double> offeredFrameRates(double current) {
  std::vector<double> rates(kFrameRates.begin(), kFrameRates.end());
  const QString label = exportRateText(current);
  const bool listed =
      std::any_of(rates.begin(), rates.end(), [&](double rate) { return exportRateText(rate) == label; });
  // Zero, negative and non-finite rates are never added. upper_bound keeps the list ascending: 48
  // goes between 30 and 50.
  if (!listed && std::isfinite(current) && current > 0)
    rates.insert(std::upper_bound(rates.begin(), rates.end(), current), current);
  return rates;
}

QString exportRateText(double rate) {
  if (isWhole(rate)) return QString::number(std::round(rate), 'f', 0);
  QString text = QString::asprintf("%.3f", rate);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  return text;
}

QString settingsRateText(double rate) {
  return isWhole(rate) ? QString::asprintf("%.0f", rate) : QString::asprintf("%.3f", rate);
}

}  // namespace qvl::shell
