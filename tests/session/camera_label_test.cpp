#include "session/camera_label.h"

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

TEST(WorkWeights, ProbedSecondsOrOne) {
  qvl::test::TempDir temp;
  const std::vector<std::filesystem::path> paths = {
      qvl::test::fixture("wave_s16_stereo.wav"), temp.path() / "missing.wav", qvl::test::fixture("wave_bext_48k.wav")};
  std::vector<Progress> reports;
  const std::vector<double> weights = workWeights(paths, [&](const Progress& p) { reports.push_back(p); });
  EXPECT_EQ(weights, (std::vector<double>{1.0, 1.0, 1.0}));  // one second, none, half a second
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].phase, "scan");
  EXPECT_EQ(reports[0].done, 3);
  EXPECT_EQ(reports[0].total, 3);
  EXPECT_EQ(reports[0].fraction, 0.0);
}

}  // namespace
}  // namespace qvl::session
