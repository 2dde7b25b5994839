// The Sources screen over the real engine: a dropped recorder folder becomes a row, and the
// row's rename, switch and remove reach the engine and come back as the engine decides.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "real_engine_harness.h"
#include "ui/app_button.h"
#include "ui/device_row.h"
#include "ui/elided_label.h"
#include "ui/sidebar.h"
#include "ui/sources_view.h"

namespace qvl::shell::test {
namespace {

TEST(SourcesReal, DroppedSeriesIsOneRecorderRowThatTheUserEdits) {
  RealWindowHarness h;
  ASSERT_EQ(h.window->currentScreen(), h.sources());
  DeviceArea* area = h.sources()->deviceArea();
  ASSERT_EQ(area->rowCount(), 0);

  h.drop({fixturePath("api_series")});
  ASSERT_TRUE(h.await([&] { return area->rowCount() == 1; }));
  DeviceRow* recorder = area->row(0);
  EXPECT_EQ(recorder->labelField()->text(), "A1");
  EXPECT_EQ(recorder->kindLabel()->text(), "Recorder");
  EXPECT_TRUE(recorder->summaryLabel()->text().startsWith(QString::fromUtf8("2 files · ")))
      << recorder->summaryLabel()->text().toStdString();
  EXPECT_TRUE(recorder->enableBox()->isChecked());

  // A camera beside it, so that "V1" is a taken name.
  h.drop({fixturePath("api_camera.mov")});
  ASSERT_TRUE(h.await([&] { return area->rowCount() == 2; }));
  int cameraIndex = -1;
  for (int i = 0; i < 2; ++i)
    if (area->row(i)->labelField()->text() == "V1") cameraIndex = i;
  ASSERT_NE(cameraIndex, -1);
  const int recorderIndex = 1 - cameraIndex;
  recorder = area->row(recorderIndex);

  QLineEdit* label = recorder->labelField();
  label->selectAll();
  QTest::keyClicks(label, "V1");
  h.engine->sent.clear();
  QTest::keyClick(label, Qt::Key_Return);
  ASSERT_FALSE(h.engine->sent.empty());
  EXPECT_EQ(h.engine->sent[0].name, "renameDevice");
  EXPECT_EQ(h.engine->sent[0].args, nlohmann::json({{"index", recorderIndex}, {"label", "V1"}}));
  ASSERT_TRUE(h.await([&] { return h.logged(QString::fromUtf8("The name \"V1\" is already taken")); }));
  EXPECT_EQ(area->row(recorderIndex)->labelField()->text(), "A1");

  h.engine->sent.clear();
  QTest::mouseClick(area->row(recorderIndex)->enableBox(), Qt::LeftButton);
  ASSERT_FALSE(h.engine->sent.empty());
  EXPECT_EQ(h.engine->sent[0].name, "setDeviceEnabled");
  EXPECT_EQ(h.engine->sent[0].args, nlohmann::json({{"index", recorderIndex}, {"on", false}}));
  ASSERT_TRUE(h.await([&] { return !area->row(recorderIndex)->enableBox()->isChecked(); }));
  EXPECT_DOUBLE_EQ(area->row(recorderIndex)->opacity(), 0.5);
  EXPECT_DOUBLE_EQ(area->row(cameraIndex)->opacity(), 1.0);

  QTest::mouseClick(area->row(recorderIndex)->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(h.await([&] { return area->rowCount() == 1; }));
  EXPECT_EQ(area->row(0)->labelField()->text(), "V1");
  EXPECT_EQ(h.core->snap().devices.size(), 1u);
}

// Clear takes the results of the devices it removes with them: Results lists no rows of them and
// the sidebar no longer speaks of a finished run.
TEST(SourcesReal, ClearTakesTheRemovedDevicesResultsWithThem) {
  RealWindowHarness h;
  ASSERT_TRUE(h.runCameraInRecorder()) << "the run did not end";
  ASSERT_EQ(h.core->rows().size(), 1u);
  ASSERT_EQ(h.window->sidebar()->statusLabel()->text(), "Synchronisation finished");
  h.ui.setScreen(Screen::Sources);
  QTest::mouseClick(h.sources()->clearButton(), Qt::LeftButton);
  ASSERT_TRUE(h.await([&] { return h.sources()->deviceArea()->rowCount() == 0; }));
  settle();
  EXPECT_TRUE(h.core->rows().empty());
  EXPECT_EQ(h.core->snap().state, "idle");
  EXPECT_EQ(h.window->sidebar()->statusLabel()->text(), "0 devices · 0 files");
}

}  // namespace
}  // namespace qvl::shell::test
