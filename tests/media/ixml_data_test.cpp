#include "media/wave/ixml_data.h"

#include <string>

#include <gtest/gtest.h>

namespace qvl::media {
namespace {

IxmlParse parseText(const std::string& text) {
  return parseIxml(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Ixml, ReadsRecorderDocument) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
      "<PROJECT>Feature</PROJECT><SCENE>12A</SCENE><TAKE>3</TAKE><TAPE>Day 2</TAPE><CIRCLED>TRUE</CIRCLED>"
      "<SPEED><MASTER_SPEED>25/1</MASTER_SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG>"
      "<FILE_SAMPLE_RATE> 48 000 </FILE_SAMPLE_RATE><AUDIO_BIT_DEPTH>24</AUDIO_BIT_DEPTH>"
      "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>"
      "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
      "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>5</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"
      "<TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME>"
      "<FUNCTION>L</FUNCTION></TRACK><TRACK><CHANNEL_INDEX>x</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST>"
      "<EXTRA><DEVICE_NAME>Cart 1</DEVICE_NAME></EXTRA><Model>F8</Model><MANUFACTURER></MANUFACTURER></BWFXML>";
  doc.append(3, '\0');  // recorders pad the chunk with zero bytes

  const IxmlParse r = parseText(doc);
  ASSERT_TRUE(r.data.ok) << r.data.error;
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.data.version, "1.61");
  EXPECT_EQ(r.data.scene, "12A");
  EXPECT_EQ(r.data.take, "3");
  EXPECT_EQ(r.data.tape, "Day 2");
  EXPECT_EQ(r.data.timecodeRate, "25/1");
  EXPECT_EQ(r.data.timecodeFlag, "NDF");
  EXPECT_EQ(r.data.fileSampleRate, 48000);
  EXPECT_EQ(r.data.audioBitDepth, 24);
  EXPECT_FALSE(r.data.digitizerSampleRate.has_value());
  EXPECT_EQ(r.data.timestampSampleRate, 48000);
  EXPECT_EQ(r.data.timestamp, (uint64_t{1} << 32) + 5);
  ASSERT_EQ(r.data.tracks.size(), 2u);
  EXPECT_EQ(r.data.tracks[0].channelIndex, 1);
  EXPECT_EQ(r.data.tracks[0].name, "Boom");
  EXPECT_EQ(r.data.tracks[0].function, "L");
  EXPECT_EQ(r.data.tracks[1].channelIndex, 0);
  const std::map<std::string, std::string> identity{{"EXTRA/DEVICE_NAME", "Cart 1"}, {"Model", "F8"}};
  EXPECT_EQ(r.data.identity, identity);
}

TEST(Ixml, BoundedNumbers) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"48000", 48000},
      {" 48 000 ", 48000},
      {"10000000", 10000000},
      {"10000001", std::nullopt},
      {"48000.0", std::nullopt},
      {"-1", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const IxmlParse r =
        parseText(std::string("<BWFXML><SPEED><FILE_SAMPLE_RATE>") + c.text + "</FILE_SAMPLE_RATE></SPEED></BWFXML>");
    EXPECT_EQ(r.data.fileSampleRate, c.value) << c.text;
  }
}

TEST(Ixml, UnusableDocumentsAndTimestampHalves) {
  const struct {
    std::string doc;
    bool ok;
    std::string warning;  // "" for none
  } cases[] = {
      {"<BWFXML><SCENE>1</SCENE>", false, "iXML parse error: Start-end tags mismatch at offset 23"},
      {"", false, "iXML parse error: No document element found at offset 0"},
      {"<OTHER><SCENE>1</SCENE></OTHER>", false, "iXML root element BWFXML not found"},
      {"<BWFXML><SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>5</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>",
       true, "iXML timestamp HI/LO incomplete or out of range"},
      {"<BWFXML><SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>5000000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
       "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>5</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>",
       true, "iXML timestamp HI/LO incomplete or out of range"},
      {"<BWFXML><SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>x</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI></SPEED></BWFXML>",
       true, ""},
  };
  for (const auto& c : cases) {
    const IxmlParse r = parseText(c.doc);
    EXPECT_EQ(r.data.ok, c.ok) << c.doc;
    EXPECT_FALSE(r.data.timestamp.has_value()) << c.doc;
    if (c.warning.empty()) {
      EXPECT_TRUE(r.warnings.empty()) << c.doc;
    } else {
      EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning}) << c.doc;
    }
    if (!c.ok) {
      EXPECT_EQ(r.data.error, c.warning);
    }
  }
}

// A hostile document nested far deeper than any recorder writes must not exhaust the stack.
TEST(Ixml, DeepNestingIsBounded) {
  constexpr int depth = 200000;
  std::string doc = "<BWFXML><MODEL>top</MODEL>";
  for (int i = 0; i < depth; ++i) doc += "<A>";
  doc += "<DEVICE>deep</DEVICE>";
  for (int i = 0; i < depth; ++i) doc += "</A>";
  doc += "</BWFXML>";
  const IxmlParse r = parseText(doc);
  ASSERT_TRUE(r.data.ok);
  EXPECT_EQ(r.data.identity, (std::map<std::string, std::string>{{"MODEL", "top"}}));
}

}  // namespace
}  // namespace qvl::media
