// Under xvfb-run, the application's whole road as a person takes it: drop a camera card and a
// recorder folder on the real window, synchronise, export FCPXML through the save panel; the file
// is valid against the editor's DTD and every clip lies within one frame of where its sound is.
#include <filesystem>
#include <map>
#include <optional>

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_dtd.h"
#include "real_engine_harness.h"
#include "ui/export_bar.h"
#include "ui/results_view.h"

namespace qvl::shell::test {
namespace {

// The fixture shoot's clips and where their sound starts on the recorder's take (seconds).
struct Truth {
  const char* name;
  double start;
};
constexpr Truth kShoot[] = {{"C0001.MP4", 5}, {"C0002.MP4", 30}, {"C0003.MP4", 70}, {"ZOOM0001.WAV", 0}};
constexpr double kFrame = 1.0 / 25;

TEST(EndToEnd, DropSynchroniseExportFcpxml) {
  RealWindowHarness h;
  const QString shoot = fixturePath("shell_shoot");
  h.drop({shoot + "/CAM_A", shoot + "/ZOOM"});
  ASSERT_TRUE(h.await([&] { return h.sources()->deviceArea()->rowCount() == 2; }));
  ASSERT_EQ(h.core->snap().devices.size(), 2u);
  EXPECT_EQ(h.core->snap().devices[0].label, "V1");
  EXPECT_EQ(h.core->snap().devices[0].fileCount, 3);
  EXPECT_EQ(h.core->snap().devices[1].label, "A1");

  ASSERT_TRUE(h.synchronise()) << "the run did not end";
  EXPECT_EQ(h.core->snap().state, "done");
  ASSERT_EQ(h.core->rows().size(), 3u);
  for (const Row& row : h.core->rows()) EXPECT_EQ(row.category, "ok") << row.fileName.toStdString();

  auto* bar = h.window->screenWidget(Screen::Results)->findChild<ExportBar*>();
  ASSERT_TRUE(bar && bar->isVisible());
  const QString file = h.home.path("Exports/shoot.fcpxml");
  QDir().mkpath(h.home.path("Exports"));
  h.platform.panelAnswers = {file};
  QTest::mouseClick(bar->fcpxmlButton(), Qt::LeftButton);
  ASSERT_FALSE(h.platform.filePanels.empty());
  EXPECT_EQ(h.platform.filePanels.back().first, "save");
  ASSERT_TRUE(h.await([&] { return h.logged("Exported clips: "); }));

  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
  const std::string xml = written.readAll().toStdString();
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(xml.c_str()));
  std::map<std::string, double> offsets;
  for (const pugi::xpath_node& node : document.select_nodes("//mc-angle/asset-clip")) {
    const std::optional<double> offset = exporter::test::fcpxmlSeconds(node.node().attribute("offset").value());
    ASSERT_TRUE(offset) << node.node().attribute("offset").value();
    offsets[node.node().attribute("name").value()] = *offset;
  }
  EXPECT_EQ(offsets.size(), std::size(kShoot));
  for (const Truth& clip : kShoot) {
    ASSERT_TRUE(offsets.count(clip.name)) << clip.name;
    EXPECT_LE(std::abs(offsets[clip.name] - clip.start), kFrame) << clip.name << " at " << offsets[clip.name];
  }

  const std::filesystem::path dtd = exporter::test::fcpxmlDtd();
  if (!std::filesystem::exists(dtd)) GTEST_SKIP() << "no FCPXML DTD at " << dtd;
  const exporter::test::XmlCheck check = exporter::test::xmllint(xml, dtd);
  if (!check.ran) GTEST_SKIP() << "xmllint missing";
  EXPECT_TRUE(check.ok) << check.output;
}

}  // namespace
}  // namespace qvl::shell::test
