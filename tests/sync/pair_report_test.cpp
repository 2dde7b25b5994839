/*
 * Pins down the text report, JSON and CSV row that a sync result turns into, plus the defaults and
 * helpers around them. One function builds a filled result; each test that needs it takes its own
 * copy and changes that, so the tests share no state. Many expectations are whole strings, so a
 * changed decimal count, line order or quoting rule in a writer fails here, while the JSON is also
 * parsed back to check its structure. Empty results, values outside the enumerations and
 * non-finite numbers cover the edges. The last test adds up evidence by hand and compares the sum.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sync/evidence_support.h"
#include "sync/pair_report.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

// A verified result with one of everything.
SyncResult withOffset() {
  SyncResult r;
  r.status = SyncStatus::verified;
  r.explanation = "24 evidence segment(s)";
  r.hasOffset = true;
  // Must agree with the two offsets below: 592560 samples × 1/48000 s = 12.345 s. The writers
  // print the sample rate from here, so changing one of the three makes the expected strings
  // contradict each other.
  r.timeBase = Rational(1, 48000);
  r.offsetSamples = 592560;
  r.offsetSeconds = 12.345;
  r.uncertaintyMs = 0.02;
  r.precision = OffsetPrecision::sample;
  r.confidence = 0.96;
  r.support = 23.5;
  r.coverage = 1;
  r.distinctiveness = 1;
  r.consistency = 1;
  r.correlation = 0.9995;
  r.medianBer = 0.001;
  r.evidenceSegments = 24;
  r.evaluatedSegments = 24;
  r.matchedFromA = 12.4;
  r.matchedToA = 132.2;
  r.overlapSeconds = 120;
  r.timing.kind = TimingKind::constant;
  r.timing.explanation = "constant offset";
  r.timing.points = 2;
  r.timing.explained = 1;
  // In order: start and end on A, offset at the start, drift in ppm, number of points.
  r.timing.sections.push_back({10, 100, 12.345, 0, 2});
  r.points = {{11, 12.345, 1}, {101, 12.3451, 1}};
  r.windows.push_back({10, true, 12.345, 55.5, 0.99, true, true, false});
  r.segments.push_back({0, 156, 150, 0.01, -20, true, true});
  r.candidates.push_back({386, "landmarks+envelope", 120, 0.1, 24, 24, 0.001, 24, 24, 8, 8, 8, 8, 0.99, 0.01});
  r.channelsReference = "s0c0";
  r.channelsOther = "s0c1";
  r.matchSeconds = 1.5;
  return r;
}

TEST(PairReport, TextWithOffsetTimingAndWarning) {
  SyncResult r = withOffset();
  r.warning = "check";
  // The other file is named first, although the reference is the first name passed. Text rounds
  // more coarsely than CSV: a correlation of 0.9995 reads 1.000 here and 0.9995 in the row.
  EXPECT_EQ(SyncEngine::report(r, "rec.wav", "cam.mov"),
            "cam.mov vs rec.wav: verified — 24 evidence segment(s)\n"
            "  offset:      +12.345000 s  (+592560 samples @ 48000 Hz)  ± 0.020 ms  [sample precision]\n"
            "  confidence:  0.96   correlation r=1.000   median BER 0.001\n"
            "  segments:    24 matched / 24 evaluated; matched interval on A 12.4–132.2 s; overlap 120.0 s\n"
            "  runner-up:   0.00\n"
            "  components:  support 23.50  coverage 1.00  distinctiveness 1.00  consistency 1.00\n"
            "  timing:      constant — constant offset (2 measurements, 100 % explained)\n"
            "  WARNING:     check\n"
            "  match time:  1.500 s\n");
  // Resetting the timing puts its kind back to unknown, which drops the timing line and lets the
  // plain drift estimate appear in its place.
  r.timing = {};
  r.driftPpm = -3.25;
  r.warning.clear();
  // The match time must follow the drift line directly, so this also shows that the cleared
  // warning leaves no line behind.
  EXPECT_NE(SyncEngine::report(r, "a", "b").find("\n  drift est.:  -3.25 ppm\n  match time:"), std::string::npos);
  r.driftPpm.reset();
  const std::string neither = SyncEngine::report(r, "a", "b");
  EXPECT_EQ(neither.find("drift est."), std::string::npos);
  EXPECT_EQ(neither.find("timing:"), std::string::npos);
}

TEST(PairReport, TextWithoutOffset) {
  SyncResult r;
  // Without an offset the lines for offset, confidence, segments, runner-up and components are all
  // left out; only the heading and the match time remain.
  r.status = SyncStatus::noMatch;
  r.explanation = "no offset candidates (no landmarks / no onsets)";
  r.matchSeconds = 0.25;
  EXPECT_EQ(SyncEngine::report(r, "A", "B"),
            "B vs A: no match — no offset candidates (no landmarks / no onsets)\n  match time:  0.250 s\n");
  // An error gets its own line between the heading and the match time, and a status outside the
  // enumeration prints as a question mark.
  r.error = "disk gone";
  r.status = static_cast<SyncStatus>(9);
  EXPECT_EQ(
      SyncEngine::report(r, "A", "B"),
      "B vs A: ? — no offset candidates (no landmarks / no onsets)\n  error: disk gone\n  match time:  0.250 s\n");
}

TEST(PairReport, JsonParsesWithEveryKeyOnceAndCountApartFromPoints) {
  // The names hold a quote, a backslash and a tab, the characters that need escaping in a JSON
  // string.
  const std::string text = toJson(withOffset(), "rec \"1\".wav", "cam\\b\t.mov");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j["reference"], "rec \"1\".wav");
  EXPECT_EQ(j["other"], "cam\\b\t.mov");
  EXPECT_EQ(j["status"], "verified");
  EXPECT_EQ(j["has_offset"], true);
  EXPECT_EQ(j["offset_samples"], 592560);
  EXPECT_EQ(j["sample_rate"], 48000);
  EXPECT_EQ(j["precision"], "sample");
  // The model's count has its own key; "points" is the array of measurements.
  EXPECT_EQ(j["timing"]["point_count"], 2);
  // The parser keeps one entry per key, so a name used twice would lower this count instead of
  // failing the parse.
  EXPECT_EQ(j["timing"].size(), 7u);  // no key written twice
  ASSERT_TRUE(j["timing"]["points"].is_array());
  EXPECT_EQ(j["timing"]["points"].size(), 2u);
  EXPECT_EQ(j["timing"]["points"][1][1], 12.3451);
  EXPECT_EQ(j["timing"]["sections"][0]["points"], 2);
  EXPECT_TRUE(j["components"]["alternative_offset_s"].is_null());
  EXPECT_TRUE(j["components"]["drift_ppm"].is_null());
  EXPECT_EQ(j["candidates"][0]["source"], "landmarks+envelope");
  // A segment is built from seven values but its row has six: only one of the two closing flags is
  // written, as 1 or 0. Parsed numbers compare by value, so -20 and -20.0 would both pass.
  EXPECT_EQ(j["segments"][0], nlohmann::json::parse("[0,156,150,0.01,-20.0,1]"));
  EXPECT_EQ(j["windows"][0], nlohmann::json::parse("[10.0,12.345,55.5,0.99,1,0]"));
  EXPECT_EQ(j["window_fields"].size(), 6u);
  // The start of the text, byte for byte.
  EXPECT_EQ(text.substr(0, 52), "{\"reference\":\"rec \\\"1\\\".wav\",\"other\":\"cam\\\\b\\t.mov\",");
  // Parsing hides trailing zeros, so the decimals are checked in the raw text: six for the offset,
  // four for uncertainty and confidence.
  EXPECT_NE(text.find("\"offset_s\":12.345000,\"offset_samples\":592560,\"sample_rate\":48000,"
                      "\"uncertainty_ms\":0.0200,\"precision\":\"sample\",\"confidence\":0.9600,"),
            std::string::npos);
}

TEST(PairReport, JsonOfAnEmptyResultAndOfNonFiniteNumbers) {
  SyncResult r;
  r.offsetSeconds = 3.5;  // written even without an offset
  // JSON has no notation for infinity or NaN. Both must come out as null, or the parse below would
  // throw.
  r.confidence = std::numeric_limits<double>::infinity();
  r.correlation = std::nan("");
  r.alternativeOffset = 1.25;
  r.driftPpm = 2.0;
  const std::string text = toJson(r, "a", "b");
  const nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j["has_offset"], false);
  EXPECT_EQ(j["offset_s"], 3.5);
  EXPECT_TRUE(j["confidence"].is_null());
  EXPECT_TRUE(j["components"]["correlation"].is_null());
  EXPECT_EQ(j["components"]["alternative_offset_s"], 1.25);
  EXPECT_EQ(j["components"]["drift_ppm"], 2.0);
  EXPECT_EQ(j["timing"]["kind"], "unknown");
  for (const char* key : {"candidates", "segments", "windows"})
    EXPECT_NE(text.find(std::string("\"") + key + "\":[]"), std::string::npos) << key;
  EXPECT_NE(text.find("\"sections\":[],\"points\":[]}"), std::string::npos);
  // The column names are written even when there are no segments to describe.
  EXPECT_NE(
      text.find("\"segment_fields\":[\"start_frame_a\",\"frames\",\"valid_frames\",\"ber\",\"level_db\",\"matched\"]"),
      std::string::npos);
}

TEST(PairReport, CsvRows) {
  EXPECT_EQ(csvHeader(),
            "reference,other,status,offset_s,uncertainty_ms,precision,confidence,support,coverage,distinctiveness,"
            "consistency,evaluated_segments,evidence_segments,fp_matched,wave_matched,median_ber,correlation,"
            "runner_up_ratio,timing_variation_ms,overlap_s,warning,explanation");
  // The fixture lists a matched segment and a window, yet fp_matched and wave_matched are 0 in the
  // row: the writer does not count them from the lists.
  SyncResult r = withOffset();
  r.warning = "say \"hi\"";
  // A bare carriage return is quoted too: spreadsheets end a row there.
  EXPECT_EQ(toCsvRow(r, "rec,1.wav", "cam\r.mov"),
            "\"rec,1.wav\",\"cam\r.mov\",verified,12.345000,0.0200,sample,0.9600,23.5000,1.0000,1.0000,1.0000,24,24,"
            "0,0,0.0010,0.9995,0.0000,0.000,120.000,\"say \"\"hi\"\"\",24 evidence segment(s)");
  // With no offset the offset cell stays empty, unlike in JSON, where the number is still written.
  // The other cells show their defaults, such as 0.5000 for the median BER, so the number of
  // columns stays the same.
  SyncResult none;
  none.confidence = std::nan("");
  none.explanation = "line\nbreak";
  EXPECT_EQ(toCsvRow(none, "a", "b"),
            "a,b,failed,,0.0000,none,null,0.0000,0.0000,0.0000,0.0000,0,0,0,0,0.5000,0.0000,0.0000,0.000,0.000,,"
            "\"line\nbreak\"");
}

TEST(PairReport, WordsOfTheEnumerations) {
  EXPECT_STREQ(toString(SyncStatus::weakMatch), "weak match");
  EXPECT_STREQ(toString(SyncStatus::noMatch), "no match");
  EXPECT_STREQ(toString(static_cast<SyncStatus>(7)), "?");
  EXPECT_STREQ(toString(OffsetPrecision::frame), "frame");
  EXPECT_STREQ(toString(static_cast<OffsetPrecision>(3)), "?");
}

TEST(PairReport, FreshResultAndCandidate) {
  const SyncResult r;
  EXPECT_EQ(r.status, SyncStatus::failed);
  EXPECT_EQ(r.medianBer, 0.5);
  EXPECT_FALSE(r.alternativeOffset.has_value());
  EXPECT_FALSE(r.driftPpm.has_value());
  EXPECT_EQ(CandidateInfo{}.evidence, -1);
}

// Matched segments add (0.3 - ber) / 0.3; wave-matched windows outside them (r - 0.4) / 0.6.
TEST(EvidenceSupport, SumsClampedSegmentAndWindowTerms) {
  SyncResult r;
  r.segments = {{0, 156, 156, 0.0, -20, true, true},         // 1
                {156, 156, 156, 0.15, -20, true, true},      // 0.5
                {312, 156, 156, 0.35, -20, true, true},      // above the threshold: 0
                {468, 156, 156, 0.1, -20, true, false}};     // not matched
  // The second window would add (0.95 - 0.4) / 0.6, about 0.92, but its last flag leaves it out so
  // that the same stretch of sound is not counted twice.
  r.windows = {{0, true, 1, 10, 0.7, true, true, false},     // 0.5
               {5, true, 1, 10, 0.95, true, true, true},     // inside a fingerprint match
               {9, true, 1, 10, 0.99, false, false, false},  // not wave-matched
               {12, true, 1, 10, 1.2, true, true, false}};   // clamped to 1
  // Segments give 1 + 0.5 + 0 and windows 0.5 + 1, together 3.0. The third and fourth options are
  // the 0.3 and 0.4 of the formulas; the first two do not scale the sum.
  EXPECT_DOUBLE_EQ(evidenceSupport(r, {2.0, 0.5, 0.3, 0.4}), 3.0);
  EXPECT_EQ(evidenceSupport(SyncResult{}, {2.0, 0.5, 0.3, 0.4}), 0.0);
}

}  // namespace
}  // namespace qvl::sync
