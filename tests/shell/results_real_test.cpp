// Under xvfb-run: a real run over a camera clip whose sound lies inside a recorder file, started
// from the Sources screen; the window turns to Results, the clip is placed, and its first
// candidate place can be heard.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "pixels.h"
#include "real_engine_harness.h"
#include "ui/elided_label.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

TEST(ResultsReal, RunEndsOnResultsWithThePlacedClipAndItsPreview) {
  RealWindowHarness h;
  ASSERT_TRUE(h.runCameraInRecorder()) << "the run did not end";
  EXPECT_EQ(h.core->snap().state, "done");

  auto* results = qobject_cast<ResultsView*>(h.window->currentScreen());
  ASSERT_TRUE(results);
  ASSERT_TRUE(h.await([&] { return results->list()->rowWidget(0) != nullptr; }));
  ResultRow* row = results->list()->rowWidget(0);
  EXPECT_EQ(row->decisionLabel()->text(), "placed");
  EXPECT_EQ(row->row().category, "ok");
  EXPECT_EQ(row->row().fileName, "api_camera.mov");

  settle();
  const QImage image = h.window->grab().toImage();
  const QImage logical = image.scaled(image.size() / image.devicePixelRatio());
  const QRect decision(row->decisionLabel()->mapTo(h.window.get(), QPoint()), row->decisionLabel()->size());
  EXPECT_TRUE(hasColour(logical, decision, theme::ok(), 40));
  EXPECT_FALSE(hasColour(logical, decision, theme::warn(), 20));
  keepShot(image, "results_real.png");

  // A placed clip shows its place instead of a candidate strip; the bridge auditions its first
  // place as a strip's button would: the engine renders it into the preview folder, the player
  // plays it.
  EXPECT_TRUE(row->positionLabel()->isVisible());
  const size_t sounds = h.platform.started.size();  // the button clicks so far
  h.core->play(0, 0);
  ASSERT_EQ(h.platform.started.size(), sounds + 1);
  EXPECT_EQ(h.core->playing(), "0:0");
  const QFileInfo preview(QDir(h.dataFolder()).filePath("preview/api_camera_1.wav"));
  EXPECT_TRUE(preview.isFile()) << preview.filePath().toStdString();
  EXPECT_EQ(h.platform.started.back().channels, 2);
  EXPECT_EQ(h.platform.started.back().sampleRate, 48000);
}

}  // namespace
}  // namespace qvl::shell::test
