/*
 * Renders one pair result as JSON, CSV or plain text without changing it. The JSON is put together
 * by hand: str, num and optionalNum write single values, array writes lists, and toJson joins
 * these with the nested objects built by the other helpers. The CSV row shares num with the JSON,
 * while the text report formats its numbers directly and leaves out whatever depends on an offset
 * when there is none.
 */
#include "sync/pair_report.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "foundation/csv_field.h"
#include "foundation/json_escape.h"

namespace qvl::sync {
namespace {

// Returns the text escaped and already in quotes, so format strings must not put quotes around its
// placeholder.
std::string str(const std::string& text) {
  std::string out = "\"";
  out += jsonEscape(text);
  out += '"';
  return out;
}

// Fixed-point with the given decimals; null for a value that is not finite.
std::string num(double value, int decimals) {
  // JSON has no literal for NaN or infinity, and printing one would make the whole object
  // unreadable. With 3 decimals, 1.23456 becomes 1.235.
  return std::isfinite(value) ? fmt::format("{:.{}f}", value, decimals) : std::string("null");
}

std::string optionalNum(const std::optional<double>& value, int decimals) {
  // A missing value and one that is not finite both end as null, so a reader cannot tell them
  // apart.
  return value ? num(*value, decimals) : std::string("null");
}

// "[" + each item written by `write`, separated by commas + "]".
template <typename T, typename Write>
std::string array(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    // The comma goes before each item but the first, so an empty list gives [] and no comma
    // trails.
    if (i) out += ',';
    out += write(items[i]);
  }
  return out + "]";
}

// The denominator equals the sample rate only for a time base of one sample, such as 1/48000.
int64_t sampleRateOf(const SyncResult& r) { return r.timeBase.den; }

std::string timingJson(const SyncResult& r) {
  const TimingModel& t = r.timing;
  // Doubled braces print as single ones. The object is left open here and closed by the return, so
  // whatever is appended in between must start with a comma.
  std::string out =
      fmt::format("{{\"kind\":{},\"explained\":{},\"rms_residual_ms\":{},\"point_count\":{},\"explanation\":{}",
                  str(toString(t.kind)), num(t.explained, 4), num(t.rmsResidualMs, 4), t.points, str(t.explanation));
  out += ",\"sections\":" + array(t.sections, [](const TimingSection& s) {
           return fmt::format("{{\"from_a\":{},\"to_a\":{},\"offset_at_from\":{},\"drift_ppm\":{},\"points\":{}}}",
                              num(s.fromA, 3), num(s.toA, 3), num(s.offsetAtFrom, 6), num(s.driftPpm, 3), s.points);
         });
  // t.points is only a count; the measured points are in r.points. Each is written as a bare pair
  // of time and offset, so their order is part of the format. Seven decimals resolve 0.1
  // microseconds, far below one sample at 48 kHz (about 20.8 microseconds).
  out += ",\"points\":" + array(r.points, [](const TimingPoint& p) {
           return fmt::format("[{},{}]", num(p.timeA, 3), num(p.offsetSeconds, 7));
         });
  return out + "}";
}

// Names and values are paired by position alone: a new field needs its argument at the same place
// in the list, and two swapped numbers would go unnoticed.
std::string componentsJson(const SyncResult& r) {
  return fmt::format(
      "{{\"evaluated_segments\":{},\"evidence_segments\":{},\"fp_matched\":{},\"wave_matched\":{},\"median_ber\":{},"
      "\"correlation\":{},\"runner_up_ratio\":{},\"alternative_offset_s\":{},\"offset_clusters\":{},"
      "\"timing_variation_ms\":{},\"overlap_s\":{},\"matched_from_a\":{},\"matched_to_a\":{},\"valid_from_a\":{},"
      "\"valid_to_a\":{},\"drift_ppm\":{}}}",
      r.evaluatedSegments, r.evidenceSegments, r.fpMatched, r.waveMatched, num(r.medianBer, 4), num(r.correlation, 4),
      num(r.runnerUpRatio, 4), optionalNum(r.alternativeOffset, 6), r.offsetClusters, num(r.timingVariationMs, 3),
      num(r.overlapSeconds, 3), num(r.matchedFromA, 3), num(r.matchedToA, 3), num(r.validFromA, 3), num(r.validToA, 3),
      optionalNum(r.driftPpm, 3));
}

// Handed to array as the writer of one item, so it returns a complete object without a comma.
std::string candidateJson(const CandidateInfo& c) {
  return fmt::format(
      "{{\"offset_frames\":{},\"source\":{},\"score\":{},\"peak_ratio\":{},\"fp_evaluated\":{},\"fp_matched\":{},"
      "\"fp_median_ber\":{},\"fp_longest_run\":{},\"evidence\":{},\"windows\":{},\"strong_windows\":{},"
      "\"wave_matched\":{},\"inliers\":{},\"median_r\":{},\"timing_spread_ms\":{}}}",
      c.offsetFrames, str(c.source), num(c.score, 4), num(c.peakRatio, 4), c.fpEvaluated, c.fpMatched,
      num(c.fpMedianBer, 4), c.fpLongestRun, c.evidence, c.windows, c.strongWindows, c.waveMatched, c.inliers,
      num(c.medianR, 4), num(c.timingSpreadMs, 3));
}

}  // namespace

std::string toJson(const SyncResult& r, const std::string& referenceName, const std::string& otherName) {
  // offset_s and offset_samples are written even when has_offset is false, so a reader has to look
  // at has_offset first. The closing brace is missing on purpose: the sections below are appended
  // to this same object.
  std::string out = fmt::format(
      "{{\"reference\":{},\"other\":{},\"status\":{},\"channels_reference\":{},\"channels_other\":{},"
      "\"explanation\":{},\"warning\":{},\"error\":{},\"has_offset\":{},\"offset_s\":{},\"offset_samples\":{},"
      "\"sample_rate\":{},\"uncertainty_ms\":{},\"precision\":{},\"confidence\":{}",
      str(referenceName), str(otherName), str(toString(r.status)), str(r.channelsReference), str(r.channelsOther),
      str(r.explanation), str(r.warning), str(r.error), r.hasOffset ? "true" : "false", num(r.offsetSeconds, 6),
      r.offsetSamples, sampleRateOf(r), num(r.uncertaintyMs, 4), str(toString(r.precision)), num(r.confidence, 4));
  out += fmt::format(
      ",\"confidence_components\":{{\"support\":{},\"strength\":{},\"coverage\":{},\"distinctiveness\":{},"
      "\"consistency\":{}}}",
      num(r.support, 4), num(r.strength, 4), num(r.coverage, 4), num(r.distinctiveness, 4), num(r.consistency, 4));
  out += ",\"components\":" + componentsJson(r);
  out += ",\"timing\":" + timingJson(r);
  out += ",\"match_seconds\":" + num(r.matchSeconds, 3);
  out += ",\"candidates\":" + array(r.candidates, candidateJson);
  // Segments are written as rows of bare values, with flags as 1 or 0, which avoids repeating six
  // names per row. segment_fields below names the columns, so a change to the row must be made
  // there too.
  out += ",\"segments\":" + array(r.segments, [](const fp::SegmentMatch& s) {
           return fmt::format("[{},{},{},{},{},{}]", s.startFrameA, s.frames, s.validFrames, num(s.ber, 4),
                              num(s.levelDb, 1), s.matched ? 1 : 0);
         });
  out += ",\"segment_fields\":[\"start_frame_a\",\"frames\",\"valid_frames\",\"ber\",\"level_db\",\"matched\"]";
  // The same row layout as for the segments; window_fields must list these six values in this
  // order.
  out += ",\"windows\":" + array(r.windows, [](const RefinedSegment& w) {
           return fmt::format("[{},{},{},{},{},{}]", num(w.timeA, 3), num(w.offsetSeconds, 7), num(w.sharpness, 2),
                              num(w.r, 4), w.inlier ? 1 : 0, w.inFpMatch ? 1 : 0);
         });
  // The last brace closes the object opened at the top. It is single because this literal does not
  // pass through the formatter.
  out += ",\"window_fields\":[\"time_a\",\"offset_s\",\"sharpness\",\"r\",\"inlier\",\"in_fp_match\"]}";
  return out;
}

// These 22 names must stay in step with the arguments of toCsvRow, as nothing else ties a column
// to its value.
std::string csvHeader() {
  return "reference,other,status,offset_s,uncertainty_ms,precision,confidence,support,coverage,distinctiveness,"
         "consistency,evaluated_segments,evidence_segments,fp_matched,wave_matched,median_ber,correlation,"
         "runner_up_ratio,timing_variation_ms,overlap_s,warning,explanation";
}

std::string toCsvRow(const SyncResult& r, const std::string& referenceName, const std::string& otherName) {
  // Without an offset the field stays empty rather than showing a number that could be taken for a
  // real one. Names, warning and explanation are free text and go through csvField, since a comma
  // in them would otherwise shift the columns after it.
  return fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}", csvField(referenceName),
                     csvField(otherName), toString(r.status), r.hasOffset ? num(r.offsetSeconds, 6) : std::string(),
                     num(r.uncertaintyMs, 4), toString(r.precision), num(r.confidence, 4), num(r.support, 4),
                     num(r.coverage, 4), num(r.distinctiveness, 4), num(r.consistency, 4), r.evaluatedSegments,
                     r.evidenceSegments, r.fpMatched, r.waveMatched, num(r.medianBer, 4), num(r.correlation, 4),
                     num(r.runnerUpRatio, 4), num(r.timingVariationMs, 3), num(r.overlapSeconds, 3),
                     csvField(r.warning), csvField(r.explanation));
}

// The other file is named first because the offset places it on the reference's timeline, called A
// below. The error and the match time do not depend on an offset; the warning is shown only along
// with one.
std::string toText(const SyncResult& r, const std::string& referenceName, const std::string& otherName) {
  std::string out = fmt::format("{} vs {}: {} — {}\n", otherName, referenceName, toString(r.status), r.explanation);
  if (!r.error.empty()) out += "  error: " + r.error + "\n";
  if (r.hasOffset) {
    // The plus flag prints the sign of positive values too: 1.5 s at 48000 Hz reads +1.500000 s
    // and +72000 samples.
    out += fmt::format("  offset:      {:+.6f} s  ({:+d} samples @ {} Hz)  ± {:.3f} ms  [{} precision]\n",
                       r.offsetSeconds, r.offsetSamples, sampleRateOf(r), r.uncertaintyMs, toString(r.precision));
    out += fmt::format("  confidence:  {:.2f}   correlation r={:.3f}   median BER {:.3f}\n", r.confidence,
                       r.correlation, r.medianBer);
    // The matched count is the evidence from fingerprints and waveforms together, not the
    // fingerprint matches alone.
    out += fmt::format(
        "  segments:    {} matched / {} evaluated; matched interval on A {:.1f}–{:.1f} s; overlap {:.1f} s\n",
        r.evidenceSegments, r.evaluatedSegments, r.matchedFromA, r.matchedToA, r.overlapSeconds);
    out += fmt::format("  runner-up:   {:.2f}\n", r.runnerUpRatio);
    out += fmt::format("  components:  support {:.2f}  coverage {:.2f}  distinctiveness {:.2f}  consistency {:.2f}\n",
                       r.support, r.coverage, r.distinctiveness, r.consistency);
    // A timing model of a known kind takes precedence; the plain drift estimate appears only when
    // there is no such model. The explained share is a fraction, so 0.95 prints as 95 %.
    if (r.timing.kind != TimingKind::unknown)
      out += fmt::format("  timing:      {} — {} ({} measurements, {:.0f} % explained)\n", toString(r.timing.kind),
                         r.timing.explanation, r.timing.points, r.timing.explained * 100);
    else if (r.driftPpm)
      out += fmt::format("  drift est.:  {:+.2f} ppm\n", *r.driftPpm);
    if (!r.warning.empty()) out += "  WARNING:     " + r.warning + "\n";
  }
  out += fmt::format("  match time:  {:.3f} s\n", r.matchSeconds);
  return out;
}

}  // namespace qvl::sync
