#include "session/camera_label.h"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "session/work_weights.h"
#include "support/test_paths.h"

namespace qvl::session {
namespace {

TEST(CameraLabelFromName, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MVI_0042.MOV", "Camera MVI"},  {"GX010123.MP4", "Camera GX"}, {"A001C002.mxf", "Camera A001C"},
      {"20240518_0001.mp4", "Camera"}, {"Interview.mov", "Camera"},   {"dir/_12_CAM__0007.mp4", "Camera CAM"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(cameraLabelFromName(name), label) << name;
}

// The scan weighs each file by its probed seconds, and keeps the stamp of a file the probe could
// not read; a missing file has no stamp to keep.
TEST(WorkWeights, ProbedSecondsOrOne) {
  qvl::test::TempDir temp;
  const std::filesystem::path unreadable = temp.path() / "broken.mp4";
  std::ofstream(unreadable) << std::string(1700, 'x');
  const std::vector<std::filesystem::path> paths = {qvl::test::fixture("wave_s16_stereo.wav"),
                                                    temp.path() / "missing.wav", unreadable,
                                                    qvl::test::fixture("wave_bext_48k.wav")};
  std::vector<Progress> reports;
  const std::vector<ScannedFile> scans = scanFiles(paths, [&](const Progress& p) { reports.push_back(p); });
  ASSERT_EQ(scans.size(), 4u);
  for (const ScannedFile& scan : scans) EXPECT_EQ(scan.weight, 1.0);  // one second, none, none, half a second
  EXPECT_EQ(scans[0].unreadable, std::nullopt);
  EXPECT_EQ(scans[1].unreadable, std::nullopt);
  EXPECT_EQ(scans[2].unreadable, fileStamp(unreadable));
  EXPECT_TRUE(scans[2].unreadable.has_value());
  EXPECT_EQ(scans[3].unreadable, std::nullopt);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].phase, "scan");
  EXPECT_EQ(reports[0].done, 4);
  EXPECT_EQ(reports[0].total, 4);
  EXPECT_EQ(reports[0].fraction, 0.0);
}

}  // namespace
}  // namespace qvl::session
