/*
 * Builds the main window over a scripted engine and turns it into a picture. The constructor sets
 * the style, fills the engine with replies, hands it to Core and creates the window; capture()
 * then shows it, lets events run, opens a row or scrolls if asked, and grabs it. A sheet is
 * grabbed separately and painted on top. The reply helpers take their words from appcore's current
 * language, which engineTexts sets, so the texts reply has to be made before the snapshot and
 * rows.
 */
#include "screenshot_scene.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QThread>

#include "appcore/result_rows.h"
#include "appcore/text_table.h"
#include "core/desktop_platform.h"
#include "core/replace_question.h"
#include "core/save_question.h"
#include "media/probe/media_probe.h"
#include "ui/app_button.h"
#include "ui/name_sheet.h"
#include "ui/open_sheet.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/theme.h"

namespace qvl::shell {
namespace {

// The engine's own words, so the pictures read as the application does.
nlohmann::json engineTexts(const std::string& language) {
  appcore::setLanguage(language);
  nlohmann::json texts = nlohmann::json::object();
  for (const auto& [key, text] : appcore::allTexts())
    if (!texts.contains(key)) texts[key] = text;  // the first row of a key wins, as in the engine
  return {{"language", appcore::language()}, {"texts", texts}};
}

// A device's name: short, or as long as users name their cameras, the first two alike but for
// a word in the middle.
std::string deviceName(bool camera, int number, bool longNames) {
  // The short form gives V1, V2 for cameras and A1, A2 for recorders. In the long form the cameras
  // after the first share one name, and so do all recorders.
  if (!longNames) return (camera ? "V" : "A") + std::to_string(number);
  const bool ru = appcore::language() == "ru";
  if (!camera) return ru ? "Рекордер звукорежиссёра" : "Zoom F8 front of house";
  if (number == 1) return ru ? "Камера Анны на балконе слева" : "Canon R5 balcony close left";
  return ru ? "Камера Марка на балконе слева" : "Canon R6 balcony close left";
}

// A clip's file name: as the camera wrote it, or inside a long name of the day's shoot.
std::string clipName(const std::string& file, bool longNames) {
  if (!longNames) return file;
  // Cut at the last dot so that the extension stays at the end: C0001.MP4 still ends in .MP4. The
  // name must hold a dot, or substr throws.
  const size_t dot = file.rfind('.');
  return "2024-05-18_ceremony_" + file.substr(0, dot) + "_main_stage_long_file_name" + file.substr(dot);
}

// A finished run over one recorder: rows of every kind the review meets.
nlohmann::json sceneRows(const SceneOptions& options) {
  // Rows read from a file are passed on as they are; state and long names do not change them.
  if (options.rows) return *options.rows;
  const std::string& state = options.state;
  const bool longNames = options.longNames;
  // One row before translation: note and precision go through the text table below, and an empty
  // string means the row has none. autoIndex points into candidates and is -1 where there are
  // none.
  struct Demo {
    const char* file;
    const char* camera;
    const char* decision;
    const char* category;
    const char* position;
    const char* note;  // as the engine writes it
    const char* precision;
    const char* drift;  // milliseconds
    std::vector<std::string> candidates;
    bool chosen;
    bool edited;
    int autoIndex;
  };
  using appcore::localDecimals;  // numbers in the interface's decimal mark, as the engine writes them
  // An imported timeline has nothing to review: rows with a place become imported and info, those
  // without one notfound and none, and notes, candidates and hand marks are cleared.
  const bool imported = state == "imported";
  // Places as the engine writes them ("time" format); row 6 was typed near the program's place,
  // row 7, which offered no places, nudged.
  const std::vector<Demo> demos = {
      {"C0001.MP4", "V1", "placed", "ok", "0:12.480", "", "sample", "", {}, false, false, -1},
      {"C0002.MP4", "V1", "placed", "ok", "4:51.020", "", "sample", "3.0", {}, false, false, -1},
      {"C0003.MP4",
       "V1",
       "review",
       "review",
       "9:02.300",
       "several candidate places fit between the neighbouring clips",
       "frame",
       "",
       {"9:02.300", "21:40.120", "33:05.900"},
       false,
       false,
       0},
      {"MVI_0412.MOV", "V2", "chosen", "ok", "21:40.120", "", "sample", "", {"9:02.300", "21:40.120"}, true, true, 0},
      {"MVI_0413.MOV",
       "V2",
       "bytime",
       "ok",
       "27:15.000",
       "placed by the camera clock (V1, calibrated on 4 clips placed by sound)",
       "",
       "",
       {},
       false,
       false,
       -1},
      {"MVI_0414.MOV",
       "V2",
       "notfound",
       "none",
       "",
       "not placed by the camera clock: its clock time (file time) falls on MVI_0413.MOV, which sound placed on the "
       "same camera; no shared audio with this device",
       "",
       "",
       {},
       false,
       false,
       -1},
      {"MVI_0416.MOV",
       "V2",
       "manual",
       "ok",
       "7:14.050",
       "",
       "",
       "",
       {"7:14.009", "7:22.480", "7:14.050"},
       true,
       true,
       0},
      {"MVI_0417.MOV", "V2", "manual", "ok", "41:07.640", "", "", "", {}, true, true, -1},
      {"MVI_0418.MOV", "V2", "placed", "ok", "44:30.200", "", "sample", "", {}, false, false, -1},
  };
  nlohmann::json rows = nlohmann::json::array();
  // In the long form the camera's number is read from the second character of its short name, V2
  // giving 2, so the table can use one digit only. Manual rows get a fixed note in place of their
  // own.
  for (const Demo& d : demos)
    rows.push_back({{"fileName", clipName(d.file, longNames)},
                    {"path", "/media/day1/" + clipName(d.file, longNames)},
                    {"camera", longNames ? deviceName(true, d.camera[1] - '0', true) : d.camera},
                    {"decision", imported ? (d.position[0] ? "imported" : "notfound") : d.decision},
                    {"category", imported ? (d.position[0] ? "info" : "none") : d.category},
                    {"position", d.position},
                    {"duration", "0:03:12"},
                    {"note", imported                              ? ""
                             : std::string(d.decision) == "manual" ? appcore::tr("n_manual")
                                                                   : appcore::translateNote(d.note)},
                    {"alternative", ""},
                    {"precision", d.precision[0] ? appcore::tr(std::string("precision_") + d.precision) : ""},
                    {"drift", d.drift[0] ? appcore::arg(appcore::tr("drift_ms"), {localDecimals(d.drift)}) : ""},
                    {"candidates", imported ? std::vector<std::string>{} : d.candidates},
                    {"chosen", d.chosen && !imported},
                    {"edited", d.edited && !imported},
                    {"autoIndex", imported ? -1 : d.autoIndex}});
  return {{"rows", rows}};
}

// Starts from the fake engine's stock reply and overwrites parts of it; members not named here
// keep the fake's values.
nlohmann::json sceneSnapshot(const SceneOptions& options) {
  nlohmann::json snap = FakeEngine::snapshotReply(options.state, options.devices);
  int cameras = 0;
  int recorders = 0;
  // Cameras and recorders are counted apart, each from 1, so the first camera is V1 even after a
  // recorder.
  for (auto& device : snap["devices"]) {
    const bool camera = device["kind"] == "camera";
    const int number = camera ? ++cameras : ++recorders;
    device["label"] = deviceName(camera, number, options.longNames);
    device["source"] = std::string(camera ? "/media/day1/CAM_" : "/media/day1/ZOOM_") + std::to_string(number);
    device["summary"] =
        appcore::arg(appcore::tr("files_count"), {"3", appcore::tr("file_few"), device["source"].get<std::string>()});
  }
  // The counts come from the same rows the list is given, so the two agree. The built-in rows give
  // 9 in total: 7 placed, 1 to review and 1 not found when done, and 8, 0 and 1 when imported.
  // Each row needs a text category here, also one read from a file.
  if (options.state == "done" || options.state == "imported") {
    int placed = 0, review = 0, none = 0, total = 0;
    const nlohmann::json rows = sceneRows(options);
    for (const auto& row : rows["rows"]) {
      ++total;
      const std::string category = row["category"];
      if (category == "ok" || category == "info")
        ++placed;
      else if (category == "review")
        ++review;
      else
        ++none;
    }
    snap["counts"] = {{"total", total}, {"placed", placed}, {"review", review}, {"notFound", none}};
    snap["recorders"] = options.state == "done" ? nlohmann::json{"A1"} : nlohmann::json::array();
    snap["warnings"] = {appcore::arg(appcore::tr("m_skipped_clip"), {"C0009.MP4", appcore::tr("m_no_audio_stream")})};
  }
  // Has to follow the loop above, which would overwrite the label.
  if (!options.deviceLabel.isEmpty() && !snap["devices"].empty())
    snap["devices"][0]["label"] = options.deviceLabel.toStdString();
  if (!options.sheet.empty()) {
    snap["title"] = appcore::language() == "ru" ? "Свадьба Анны и Марка" : "Anna and Mark's wedding";
    snap["named"] = true;
    snap["unsavedEdits"] = options.sheet == "quit";  // else the question would come before the sheet
    if (options.sheet == "replace") snap["handEdits"] = 3;
    snap["hasAutoSave"] = true;
  }
  snap["dataFolderInUse"] = options.inUse;
  // The texts are fixed and do not follow the given progress; their 14 and 33 match the tool's
  // default of 0.42.
  if (options.state == "running") {
    snap["progress"] = options.progress;
    snap["progressText"] = appcore::arg(appcore::tr("m_prepare_clips"), {"14", "33"});
    snap["timeText"] =
        appcore::arg(appcore::tr("m_start_end"), {"14:02", "14:09", appcore::arg(appcore::tr("m_left_min"), {"5"})});
  }
  return snap;
}

}  // namespace

ScreenshotScene::ScreenshotScene(const SceneOptions& options) : options_(options) {
  // Set before the window is made, so its widgets start out with this style whatever the desktop
  // uses.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(theme::palette());
  platform_.folders.data = QDir::temp().filePath(QStringLiteral("quorvel-screenshot"));
  // Every reply is set through this pointer before it moves into Core below; afterwards it is
  // null.
  auto engine = std::make_unique<FakeEngine>();
  engine->reply("settings", FakeEngine::settingsReply(options.language));
  engine->reply("texts", engineTexts(options.language));
  engine->reply("snapshot", sceneSnapshot(options));
  if (options.state == "done" || options.state == "imported") engine->reply("rows", sceneRows(options));
  engine->reply("mediaBackend", {{"name", media::MediaProbe::ffmpegVersion()}});
  engine->reply("savedSessions",
                {{"sessions",
                  {{{"title", options.language == "ru" ? "Свадьба Анны и Марка" : "Anna and Mark's wedding"},
                    {"path", "/home/user/Documents/Quorvel/Sessions/wedding.qvl"},
                    {"modified", 1765900000},
                    {"devices", 4},
                    {"clips", 37}},
                   {{"title", options.language == "ru" ? "Концерт в клубе" : "Club concert"},
                    {"path", "/home/user/Documents/Quorvel/Sessions/club.qvl"},
                    {"modified", 1765400000},
                    {"devices", 3},
                    {"clips", 1}}}}});
  core_ = std::make_unique<Core>(std::move(engine), platform_);
  for (const auto& [text, ok] : options.log) core_->append(text, ok);
  ui_.setScreen(options.screen);
  window_ = std::make_unique<MainWindow>(*core_, ui_);
  window_->resize(options.size);
  // Kept for capture(), which opens the sheet after it has taken the window's own picture.
  sheet_ = options.sheet;
}

ScreenshotScene::~ScreenshotScene() = default;

QImage ScreenshotScene::capture() {
  window_->show();
  // Twenty rounds of event handling with 5 ms sleeps, at least 100 ms in all, give layouts, queued
  // calls and short timers time to run.
  const auto settle = [] {
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
  };
  settle();
  // Opening a row also scrolls the list to it. The scroll step comes later, so it has the last
  // word when both are asked for.
  if (options_.open >= 0) {
    openRow();
    settle();
  }
  if (options_.scroll > 0) {
    // Moves every scroll area of the screen by the same fraction: 0.5 on a bar from 0 to 600 sets
    // 300. The range is read after settling, once the layout has had time to set it.
    for (QScrollArea* area : window_->screenWidget(options_.screen)->findChildren<QScrollArea*>()) {
      QScrollBar* bar = area->verticalScrollBar();
      bar->setValue(bar->minimum() + static_cast<int>(options_.scroll * (bar->maximum() - bar->minimum())));
    }
    settle();
  }
  QImage image = window_->grab().toImage();
  if (sheet_.empty()) return image;
  // A sheet is a window of its own: drawn over the window's picture, centred near its top, as the
  // desktop places a modal dialog.
  std::unique_ptr<QWidget> owned;
  // The sheet to draw, not owned through this pointer. The name and open sheets come from the
  // window; a question box is held by owned and deleted when capture() returns, before the window
  // it was given.
  QWidget* sheet = nullptr;
  if (sheet_ == "new" || sheet_ == "saveas") {
    ui_.setNameSheet(sheet_ == "new" ? NameSheetMode::New : NameSheetMode::SaveAs);
    sheet = window_->nameSheet();
  } else if (sheet_ == "open") {
    ui_.setOpenSheet(true);
    sheet = window_->openSheet();
  } else if (sheet_ == "quit") {
    // Without a question there is no box, and the plain picture is returned below.
    if (const auto question = saveQuestion(*core_, Leaving::Quit)) {
      owned.reset(newSaveQuestionBox(*question, window_.get()));
      // Comes before show() because Qt applies a change of modality only while the window is
      // hidden.
      owned->setWindowModality(Qt::NonModal);
      owned->show();
      sheet = owned.get();
    }
  } else if (sheet_ == "replace") {
    if (const auto question = replaceQuestion(*core_, Replacing::Run)) {
      owned.reset(newReplaceQuestionBox(*question, window_.get()));
      owned->setWindowModality(Qt::NonModal);
      owned->show();
      sheet = owned.get();
    }
  }
  if (!sheet) return image;
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  const QImage over = sheet->grab().toImage();
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
  // The painter works in logical units, so pixel sizes are divided by their pixel ratio. At ratio
  // 2 a 2200-pixel window is 1100 wide and an 840-pixel sheet 420, which puts the sheet at 340.
  const qreal scale = image.devicePixelRatio();
  painter.drawImage(QPointF((image.width() / scale - over.width() / over.devicePixelRatio()) / 2, 60), over);
  return image;
}

void ScreenshotScene::openRow() {
  auto* view = qobject_cast<ResultsView*>(window_->screenWidget(Screen::Results));
  // On any screen but Results this leaves the window as it is.
  if (!view || !view->isVisible()) return;
  ResultList* list = view->list();
  list->scrollToRow(options_.open);
  ResultRow* row = list->rowWidget(options_.open);
  if (!row || !row->expandButton()->isVisible()) return;
  // click() emits its signal before it returns. Setting the animation's time to the full duration
  // then puts the reveal at its end, so the picture does not depend on how long events are left to
  // run.
  row->expandButton()->click();
  // Drawn once it has opened.
  list->reveal().animation().setCurrentTime(RowReveal::kDuration);
}

}  // namespace qvl::shell
