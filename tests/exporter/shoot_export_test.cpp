// The generated shoot from a recorder run to the written timelines: every camera clip lands where
// its sound truly lies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>

#include "export_fixtures.h"
#include "exporter/combined_export.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/premiere_xml_writer.h"
#include "fcpxml_dtd.h"
#include "session/recorder_run.h"
#include "shoot_checks.h"
#include "support/generated_shoot.h"

namespace qvl::session {
namespace {

// Built with every description counted, and the files with audio and those that came with the
// run's channel measurement counted apart.
struct Counted {
  std::map<std::filesystem::path, int> describes;
  int withAudio = 0;
  int measuredByTheRun = 0;
};

BuiltExport buildCounted(const SessionResult& result, Counted& counted) {
  auto mutex = std::make_shared<std::mutex>();
  DescribeOptions options;
  options.describe = [&counted, mutex](const std::filesystem::path& file, const audio::MeasuredChannels* measured) {
    exporter::ExportMedia media = exporter::describeMedia(file, measured);
    const std::lock_guard lock(*mutex);
    ++counted.describes[file];
    counted.withAudio += media.hasAudio;
    counted.measuredByTheRun += measured != nullptr;
    return media;
  };
  return buildCombinedExport({{"A1", &result}}, 0, 25, "Quorvel — Shoot", true, options);
}

// The result as a session file gives it back: without the preparation's channel measurements.
SessionResult withoutMeasurements(SessionResult result) {
  for (ClipRun& clip : result.clips) clip.measuredChannels.reset();
  for (ReferenceFile& file : result.references) file.measuredChannels.reset();
  return result;
}

constexpr double kFrame = 1.0 / 25;

// One test, because the run takes long under the sanitizers.
TEST(ShootExport, BothFormatsPlaceEveryCameraClipOnItsSound) {
  const SessionResult result = runSession(test::shootInput(4), nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  Counted counted;
  const BuiltExport built = buildCounted(result, counted);
  EXPECT_EQ(built.clips, static_cast<int>(std::size(test::kShoot)));
  EXPECT_TRUE(built.messages.empty()) << built.messages.front();
  EXPECT_EQ(counted.describes.size(), std::size(test::kShoot) + std::size(test::kShootRecorder));
  for (const auto& [file, count] : counted.describes) EXPECT_EQ(count, 1) << file;
  // The run prepared every file with audio (one clip has none), so none is decoded again to
  // measure its channels.
  EXPECT_EQ(counted.withAudio, static_cast<int>(counted.describes.size()) - 1);
  EXPECT_EQ(counted.measuredByTheRun, counted.withAudio);

  const exporter::FcpxmlResult fcpxml = exporter::writeFcpxml(built.session, {"Quorvel", true, ""});
  EXPECT_TRUE(fcpxml.warnings.empty()) << fcpxml.warnings.front();
  const std::filesystem::path dtd = exporter::test::fcpxmlDtd();
  if (std::filesystem::exists(dtd)) {
    const exporter::test::XmlCheck check = exporter::test::xmllint(fcpxml.xml, dtd);
    if (check.ran) {
      EXPECT_TRUE(check.ok) << check.output;
    }
  }

  // The recorder's first file starts at 0 and is the earliest clip, so the origin is 0.
  pugi::xml_document fcp;
  ASSERT_TRUE(fcp.load_string(fcpxml.xml.c_str()));
  std::map<std::string, double> offsets;
  for (const pugi::xpath_node& node : fcp.select_nodes("//mc-angle/asset-clip")) {
    const std::optional<double> offset = exporter::test::fcpxmlSeconds(node.node().attribute("offset").value());
    ASSERT_TRUE(offset) << node.node().attribute("offset").value();
    offsets[node.node().attribute("name").value()] = *offset;
  }
  for (const test::ShootClip& clip : test::kShoot) {
    ASSERT_TRUE(offsets.count(clip.name)) << clip.name;
    EXPECT_LE(std::abs(offsets[clip.name] - clip.truth), kFrame) << clip.name;
  }
  EXPECT_EQ(offsets["shoot_rec_0001.wav"], 0.0);
  EXPECT_EQ(offsets["20240518_150000-0001.wav"], 600.0);

  const exporter::PremiereXmlResult xmeml = exporter::writePremiereXml(built.session);
  EXPECT_TRUE(xmeml.warnings.empty()) << xmeml.warnings.front();
  pugi::xml_document premiere;
  ASSERT_TRUE(premiere.load_string(xmeml.xml.c_str()));
  exporter::test::expectShootClipStarts(premiere);

  // Measuring every file again, as for a result read from a session file, writes the same bytes.
  Counted again;
  const BuiltExport measuredAgain = buildCounted(withoutMeasurements(result), again);
  EXPECT_EQ(again.measuredByTheRun, 0);
  EXPECT_EQ(exporter::writeFcpxml(measuredAgain.session, {"Quorvel", true, ""}).xml, fcpxml.xml);
  EXPECT_EQ(exporter::writePremiereXml(measuredAgain.session).xml, xmeml.xml);
}

}  // namespace
}  // namespace qvl::session
