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
#include "shoot_checks.h"
#include "session/recorder_run.h"
#include "support/generated_shoot.h"

namespace qvl::session {
namespace {

// Built with every description counted.
BuiltExport buildCounted(const SessionResult& result, std::map<std::filesystem::path, int>& describes) {
  auto mutex = std::make_shared<std::mutex>();
  DescribeOptions options;
  options.describe = [&describes, mutex](const std::filesystem::path& file) {
    {
      const std::lock_guard lock(*mutex);
      ++describes[file];
    }
    return exporter::describeMedia(file);
  };
  return buildCombinedExport({{"A1", &result}}, 0, 25, "Quorvel — Shoot", true, options);
}

constexpr double kFrame = 1.0 / 25;

// One test, because the run takes long under the sanitizers.
TEST(ShootExport, BothFormatsPlaceEveryCameraClipOnItsSound) {
  const SessionResult result = runSession(test::shootInput(4), nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  std::map<std::filesystem::path, int> describes;
  const BuiltExport built = buildCounted(result, describes);
  EXPECT_EQ(built.clips, static_cast<int>(std::size(test::kShoot)));
  EXPECT_TRUE(built.messages.empty()) << built.messages.front();
  EXPECT_EQ(describes.size(), std::size(test::kShoot) + std::size(test::kShootRecorder));
  for (const auto& [file, count] : describes) EXPECT_EQ(count, 1) << file;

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
}

}  // namespace
}  // namespace qvl::session
