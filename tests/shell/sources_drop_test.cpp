// Dropping on the device area: one "addPaths" for the local locations of a drop, the outline
// only while a drag hovers.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include "ui/app_button.h"

#include "sources_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Owns the mime data of a drag. The events keep just a pointer to it, so a Drag must outlive the
// enter and drop that use it.
struct Drag {
  explicit Drag(const QList<QUrl>& urls) { data.setUrls(urls); }
  QMimeData data;
};

// sendEvent delivers at once, so the target has handled the drag when this returns. The tests here
// call it before drop(), the order of a real drag.
void enter(QWidget* target, QMimeData* data) {
  QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  EXPECT_TRUE(event.isAccepted());
}

// Settles before returning, so commands the drop causes are already recorded. The result says
// whether the target took the drop.
bool drop(QWidget* target, QMimeData* data) {
  QDropEvent event(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  settle();
  return event.isAccepted();
}

TEST(SourcesDrop, OneAddPathsForTheLocalLocations) {
  SourcesHarness h;
  DeviceArea* area = h.view->deviceArea();
  // The web address sits between local folders to show that it is left out while the others keep
  // their order, and that a space in a path survives.
  Drag drag({QUrl::fromLocalFile("/media/day1/CAM_A"), QUrl("https://example.com/clip.mov"),
             QUrl::fromLocalFile("/media/day1/CAM B"), QUrl::fromLocalFile("/media/day1/ZOOM")});
  // Throws away the commands of the start-up, so commands[0] below is the first one the drop sent.
  h.sent();
  EXPECT_FALSE(area->dropping());
  enter(area, &drag.data);
  EXPECT_TRUE(area->dropping());
  EXPECT_TRUE(drop(area, &drag.data));
  EXPECT_FALSE(area->dropping());

  const auto commands = h.engine->commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "addPaths");
  EXPECT_EQ(commands[0].args,
            json({{"kind", "auto"}, {"paths", {"/media/day1/CAM_A", "/media/day1/CAM B", "/media/day1/ZOOM"}}}));
  // After adding, the shell reads the snapshot and the rows again, one time each for the whole
  // drop.
  EXPECT_EQ(commands[1].name, "snapshot");
  EXPECT_EQ(commands[2].name, "rows");
}

TEST(SourcesDrop, NoFileLocationsSendNothingButTheDropIsTaken) {
  SourcesHarness h;
  DeviceArea* area = h.view->deviceArea();
  Drag drag({QUrl("https://example.com/a.mov"), QUrl("ftp://host/b.wav")});
  h.sent();
  enter(area, &drag.data);
  // The drop is accepted even though neither address is local; the next check shows that it sends
  // no command.
  EXPECT_TRUE(drop(area, &drag.data));
  EXPECT_TRUE(h.sent().empty());
}

TEST(SourcesDrop, OutlineOnlyWhileADragHovers) {
  SourcesHarness h;
  DeviceArea* area = h.view->deviceArea();
  Drag drag({QUrl::fromLocalFile("/media/day1/CAM_A")});
  enter(area, &drag.data);
  EXPECT_TRUE(area->dropping());
  QDragLeaveEvent leave;
  QApplication::sendEvent(area, &leave);
  EXPECT_FALSE(area->dropping());

  // Text without locations is not ours to take.
  QMimeData text;
  text.setText("hello");
  QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Starts the event as refused, so an accepted state afterwards could come just from the area's
  // handler.
  event.ignore();
  QApplication::sendEvent(area, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_FALSE(area->dropping());
}

TEST(SourcesDrop, ADropDuringARunStillReachesTheEngine) {
  SourcesHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("running", 3)); });
  // The add button is off during a run, yet the same folder dropped on the area is still passed
  // on; whether to take it is left to the engine.
  EXPECT_FALSE(h.view->addButton()->isEnabled());
  Drag drag({QUrl::fromLocalFile("/media/day2/CAM_A")});
  h.sent();
  enter(h.view->deviceArea(), &drag.data);
  EXPECT_TRUE(drop(h.view->deviceArea(), &drag.data));
  const auto names = h.sent();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "addPaths");
}

}  // namespace
}  // namespace qvl::shell::test
