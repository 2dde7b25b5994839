/*
 * Checks how recorder files get a start time in seconds since 1970: from the time reference in a
 * bext chunk, from a stamp in the file name, or by adding a split part to the end of the part
 * before it. Tables cover the name and date helpers on their own. The fixture then writes small
 * files into a temporary folder and hands them to placeOnDeviceTimeline with their durations,
 * which returns one placement per file in input order. Durations come from the caller, so a file
 * can hold plain text and still take part in a chain.
 */
#include "session/device_timeline.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::sync {
namespace {

TEST(RecorderTrackSeries, Table) {
  // A tag counts only when something stands before its separator, so "_LR" gives nothing. S needs
  // exactly two digits: "S01" passes, "S1" and "S012" do not. A number after a track tag stays
  // part of it, as in "Tr1_0003", but a number alone is no tag.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"REC0001_Tr1", "Tr1"},
      {"REC0001_TrLR", "TrLR"},
      {"take-ms", "ms"},
      {"T001_S01", "S01"},
      {"REC0001_LR", "LR"},
      {"REC0001_Tr1_0003", "Tr1_0003"},
      {"REC0001_TR1", "TR1"},
      {"A_TrMS", "TrMS"},
      {"REC0001", ""},
      {"take_S1", ""},
      {"_LR", ""},
      {"a_0001", ""},
      {"REC0001_Tr", ""},
      {"REC_x_0003", ""},
      {"_Tr1_0003", ""},
      {"Tr1_0003", ""},
      {"", ""},
      {"take_S012", ""},
      {"REC0001_", ""},
  };
  for (const auto& [stem, tag] : cases) EXPECT_EQ(recorderTrackSeries(stem), tag) << stem;
}

TEST(DateSeconds, CalendarAndRange) {
  EXPECT_EQ(dateSeconds(1970, 1, 1), 0.0);
  // The year 2000 is divisible by 400 and has a leap day: 10957 days up to its start, then 31 +
  // 29, make 11017 days of 86400 s.
  EXPECT_EQ(dateSeconds(2000, 3, 1), 951868800.0);
  EXPECT_EQ(dateSeconds(2023, 7, 14), 1689292800.0);
  // The day is checked against 1 to 31, not against the length of the month, and the surplus runs
  // on into the next month. February 2024 has 29 days, so the 30th is 1 March; February 2023 has
  // 28, so the 31st is 3 March.
  EXPECT_EQ(dateSeconds(2024, 2, 30), dateSeconds(2024, 3, 1));
  EXPECT_EQ(dateSeconds(2023, 2, 31), dateSeconds(2023, 3, 3));
  EXPECT_EQ(dateSeconds(2200, 12, 31).has_value(), true);
  // The first day before and the first day after the accepted years 1970 to 2200, then months and
  // days just outside their ranges.
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{
           {1969, 12, 31}, {2201, 1, 1}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0}, {2024, 1, 32}}) {
    EXPECT_FALSE(dateSeconds(y, m, d)) << y << "-" << m << "-" << d;
  }
}

TEST(ParseNameTimestamp, Table) {
  const double stamp = *dateSeconds(2024, 5, 18) + 14 * 3600 + 30 * 60 + 5;
  struct Case {
    std::string name;
    std::optional<double> seconds;
    std::string base;
    int part;
  };
  // A part number is a run of digits after a hyphen that follows the stamp. It is cut out of the
  // base, so "-7x" leaves the x behind, while "_0002" stays in the base with part 0. A digit
  // touching either end of the stamp spoils it. A stamp with an impossible month does not end the
  // search, so a valid one later in the name is still found. A part number too long to hold is
  // left in the base.
  const std::vector<Case> cases = {
      {"20240518_143005-0002", stamp, "20240518_143005", 2},
      {"rec-20240518-143005_a", stamp, "rec-20240518-143005_a", 0},
      {"20240518_143005_0002", stamp, "20240518_143005_0002", 0},
      {"A20240518_143005-7x", stamp, "A20240518_143005x", 7},
      {"120240518_143005", std::nullopt, "", 0},
      {"20240518_1430051", std::nullopt, "", 0},
      {"20241318_143005", std::nullopt, "", 0},
      {"20240518_240000", std::nullopt, "", 0},
      {"20240518_143060", std::nullopt, "", 0},
      {"19691231_235959", std::nullopt, "", 0},
      {"20241318_143005 20240518_143005", stamp, "20241318_143005 20240518_143005", 0},
      {"20240518_143005-99999999999999", stamp, "20240518_143005-99999999999999", 0},
      {"2024051_143005", std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseNameTimestamp(c.name);
    // Both sides have to agree on whether a stamp exists before either optional is dereferenced.
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->seconds, *c.seconds);
    EXPECT_EQ(parsed->base, c.base);
    EXPECT_EQ(parsed->part, c.part);
  }
  // The day overflow of dateSeconds holds for names too: 30 February is accepted as 1 March.
  EXPECT_EQ(parseNameTimestamp("20240230_000000")->seconds, *dateSeconds(2024, 3, 1));
}

class DeviceTimeline : public ::testing::Test {
 protected:
  qvl::test::TempDir temp;
  // Bound to what temp returns, so temp has to be declared before it: members are initialised in
  // order of declaration.
  const std::filesystem::path& dir = temp.path();

  // The content is text, so there is no bext chunk to read and the time can come from the name
  // alone.
  std::filesystem::path plain(const std::string& name) {
    const auto path = dir / name;
    std::ofstream(path) << "not a wave file";
    return path;
  }

  // A 16-bit mono WAVE file with a bext chunk carrying an origination date and time reference.
  std::filesystem::path bwf(const std::string& date, uint64_t timeReference, uint32_t rate) {
    std::vector<uint8_t> bext = qvl::test::bextPayload("REC", timeReference);
    // Byte 320 of a bext chunk is where the origination date begins, after fields of 256, 32 and
    // 32 bytes. The copy has no length check, so a date must not exceed the ten characters of its
    // field.
    std::copy(date.begin(), date.end(), bext.begin() + 320);
    // The name carries a stamp of its own for the fallback cases. Every call writes to this same
    // path, so a file must be used before the next is made.
    const auto path = dir / "20240518_160000.wav";
    qvl::test::waveFile({{"fmt ", qvl::test::fmtPayload(1, 1, rate, 16, 2), {}},
                         {"bext", bext, {}},
                         {"data", std::vector<uint8_t>(960, 0), {}}})
        .writeTo(path);
    return path;
  }
};

TEST_F(DeviceTimeline, SplitPartsChainOnKnownDurations) {
  const double s = parseNameTimestamp("20240518_143005")->seconds;
  // Parts are given as 3, 1, 2 to show that the chain follows part numbers and not input order.
  // With 600 s each, part 2 starts at s + 600 and part 3 at s + 1200.
  const std::vector<std::filesystem::path> files = {
      plain("20240518_143005-0003.wav"), plain("20240518_143005-0001.wav"), plain("20240518_143005-0002.wav"),
      plain("20240518_160000.wav"), plain("untimed.wav")};
  const auto placements = placeOnDeviceTimeline(files, {600, 600, 600, 600, 600});
  ASSERT_EQ(placements.size(), files.size());
  EXPECT_EQ(placements[1].start, s);
  EXPECT_EQ(placements[1].timeSource, "filename");
  EXPECT_EQ(placements[2].start, s + 600);
  EXPECT_EQ(placements[2].timeSource, "split");
  EXPECT_EQ(placements[0].start, s + 1200);
  EXPECT_EQ(placements[0].timeSource, "split");
  EXPECT_EQ(placements[3].timeSource, "filename");
  // A file without any time still gets its entry, so results can be matched to files by index.
  EXPECT_FALSE(placements[4].start);
  EXPECT_EQ(placements[4].timeSource, "");
  EXPECT_EQ(placements[4].path, files[4]);
}

TEST_F(DeviceTimeline, AChainStopsAtAnUnknownDurationOrAMissingPart) {
  const std::vector<std::filesystem::path> three = {
      plain("20240518_143005-0001.wav"), plain("20240518_143005-0002.wav"), plain("20240518_143005-0003.wav")};
  // An empty list and a duration of 0 both count as unknown. Part 1 keeps the time from its name,
  // but part 2 has no end to start from, and part 3 fails with it.
  for (const std::vector<double>& durations : {std::vector<double>{}, std::vector<double>{0, 600, 600}}) {
    const auto placements = placeOnDeviceTimeline(three, durations);
    EXPECT_TRUE(placements[0].start);
    EXPECT_FALSE(placements[1].start);
    EXPECT_FALSE(placements[2].start);
  }
  // Part 3 is not attached to part 1, since the length of the missing part 2 is unknown.
  const auto gap = placeOnDeviceTimeline({three[0], three[2]}, {600, 600});
  EXPECT_TRUE(gap[0].start);
  EXPECT_FALSE(gap[1].start);
  EXPECT_TRUE(placeOnDeviceTimeline({}, {1.0}).empty());
}

TEST_F(DeviceTimeline, BroadcastWaveTimeReference) {
  struct Case {
    const char* date;
    uint64_t reference;
    int rate;
    std::optional<double> start;
    const char* source;
  };
  // A date other than the one in the file name, so the expected start shows which source was used.
  const double day = *dateSeconds(2023, 7, 14);
  // The reference counts samples since midnight: 48000 * 3600 samples at 48000 Hz are 3600 s. When
  // the date is zero or cut short, that time of day is kept without a day.
  const std::vector<Case> cases = {
      {"2023-07-14", 48000ull * 3600, 48000, day + 3600, "bext"},
      {"0000-00-00", 48000ull * 3600, 48000, 3600.0, "bext"},
      {"2023-07", 48000ull * 3600, 48000, 3600.0, "bext"},
      // A day or more, or no sample rate: the name's stamp is taken instead.
      {"2023-07-14", 48000ull * 86400, 48000, *dateSeconds(2024, 5, 18) + 16 * 3600, "filename"},
      {"2023-07-14", 48000ull * 3600, 0, *dateSeconds(2024, 5, 18) + 16 * 3600, "filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const auto placement = placeOnDeviceTimeline({bwf(c.date, c.reference, c.rate)}, {0.01}).front();
    EXPECT_EQ(placement.start, c.start);
    EXPECT_EQ(placement.timeSource, c.source);
  }
}

}  // namespace
}  // namespace qvl::sync
