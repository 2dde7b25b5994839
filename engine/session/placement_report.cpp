/*
 * Writes one placement as a CSV row or as a one-line JSON object, with the same fourteen fields in
 * the same order. Absent optional values become an empty CSV field or a JSON null. `byTime` is
 * written by neither.
 */
#include "session/placement_report.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "foundation/csv_field.h"
#include "foundation/json_escape.h"

namespace qvl::sync {
namespace {

std::string optNum(const std::optional<double>& value) { return value ? fmt::format("{:.6f}", *value) : std::string(); }

// JSON has no words for infinities and NaN: those become null so every line stays parseable.
std::string jsonNum(double value, int decimals) {
  // The inner braces take `decimals` as the precision: 1.5 with 3 gives 1.500.
  return std::isfinite(value) ? fmt::format("{:.{}f}", value, decimals) : std::string("null");
}

std::string jsonOptNum(const std::optional<double>& value) { return value ? jsonNum(*value, 6) : std::string("null"); }

}  // namespace

std::string placementCsvHeader() {
  // Column order and count must match the format string and arguments of placementCsvRow; nothing
  // checks this at run time.
  return "clip,duration_s,decision,device_position_s,reference_file,offset_in_file_s,pair_status,precision,"
         "uncertainty_ms,confidence,timing,timing_change_ms,alternative_position_s,note";
}

std::string placementCsvRow(const ClipPlacement& p) {
  // Only free text goes through csvField; the toString words are written as they are and must stay
  // free of commas and quotes.
  return fmt::format("{},{:.3f},{},{},{},{},{},{},{:.3f},{:.3f},{},{:.2f},{},{}", csvField(p.clip), p.durationSeconds,
                     toString(p.decision), optNum(p.devicePosition), csvField(p.referenceFile), optNum(p.offsetInFile),
                     toString(p.pairStatus), toString(p.precision), p.uncertaintyMs, p.confidence, toString(p.timing),
                     p.timingChangeMs, optNum(p.alternativePosition), csvField(p.note));
}

std::string placementJson(const ClipPlacement& p) {
  // Doubled braces print as single ones. Uncertainty keeps four decimals here against three in the
  // CSV, so 0.0004 ms shows as 0.0004 here and 0.000 there.
  return fmt::format(
      "{{\"clip\":\"{}\",\"duration_s\":{},\"decision\":\"{}\",\"device_position_s\":{},\"reference_file\":\"{}\","
      "\"offset_in_file_s\":{},\"pair_status\":\"{}\",\"precision\":\"{}\",\"uncertainty_ms\":{},\"confidence\":{},"
      "\"timing\":\"{}\",\"timing_change_ms\":{},\"alternative_position_s\":{},\"note\":\"{}\"}}",
      jsonEscape(p.clip), jsonNum(p.durationSeconds, 3), toString(p.decision), jsonOptNum(p.devicePosition),
      jsonEscape(p.referenceFile), jsonOptNum(p.offsetInFile), toString(p.pairStatus), toString(p.precision),
      jsonNum(p.uncertaintyMs, 4), jsonNum(p.confidence, 4), toString(p.timing), jsonNum(p.timingChangeMs, 3),
      jsonOptNum(p.alternativePosition), jsonEscape(p.note));
}

}  // namespace qvl::sync
