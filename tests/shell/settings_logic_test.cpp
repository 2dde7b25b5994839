// What the Settings screen shows from the re-read settings, and that showing never sends.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "core/files_text.h"
#include "shell_harness.h"
#include "ui/settings_view.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// In Russian the last two digits decide. 21 and 101 end in 1 and take "one", 22 and 104 end in 2
// to 4 and take "few", but 11 to 14 take "many", and so do 111 and 112. English takes "one" for 1
// alone, so 21 is "many" there.
TEST(SettingsLogic, FilesTextPluralForms) {
  const std::vector<std::tuple<const char*, int64_t, const char*>> cases = {
      {"en", 0, "file_many"},  {"en", 1, "file_one"},   {"en", 2, "file_many"},   {"en", 21, "file_many"},
      {"ru", 1, "file_one"},   {"ru", 21, "file_one"},  {"ru", 101, "file_one"},  {"ru", 2, "file_few"},
      {"ru", 3, "file_few"},   {"ru", 4, "file_few"},   {"ru", 22, "file_few"},   {"ru", 104, "file_few"},
      {"ru", 0, "file_many"},  {"ru", 5, "file_many"},  {"ru", 11, "file_many"},  {"ru", 12, "file_many"},
      {"ru", 13, "file_many"}, {"ru", 14, "file_many"}, {"ru", 111, "file_many"}, {"ru", 112, "file_many"},
  };
  for (const auto& [language, n, key] : cases) EXPECT_EQ(pluralKey(language, n, "file"), key) << language << " " << n;

  // The same rule through the bridge, which picks the noun from the loaded texts and puts the
  // number before it.
  Harness h([](FakeEngine& e) {
    e.reply("settings", FakeEngine::settingsReply("ru"));
    e.reply("texts",
            {{"language", "ru"}, {"texts", {{"file_one", "файл"}, {"file_few", "файла"}, {"file_many", "файлов"}}}});
  });
  EXPECT_EQ(h.core->filesText(22), "22 файла");
  EXPECT_EQ(h.core->filesText(11), "11 файлов");
}

// Sizes below a kilobyte are a count of bytes and take the noun's plural form; larger sizes carry
// the locale's decimal unit.
TEST(SettingsLogic, ByteCountsTakeTheirPluralForm) {
  struct Case {
    const char* language;
    int64_t bytes;
    QString text;
  };
  const Case cases[] = {
      {"ru", 0, "0 байт"},     {"ru", 1, "1 байт"}, {"ru", 2, "2 байта"}, {"ru", 5, "5 байт"},  {"ru", 21, "21 байт"},
      {"ru", 999, "999 байт"}, {"en", 1, "1 byte"}, {"en", 0, "0 bytes"}, {"en", 2, "2 bytes"}, {"en", 1500, "1.5 kB"},
  };
  for (const Case& c : cases) {
    // The language and texts are scripted before the bridge is built, so each case needs a harness
    // of its own.
    Harness h([&](FakeEngine& e) {
      e.reply("settings", FakeEngine::settingsReply(c.language));
      const bool ru = std::string(c.language) == "ru";
      // The Russian "one" and "many" forms are spelled alike, so only the 2-byte case tells a
      // wrong form apart. The unit is decimal: 1500 / 1000 gives "1.5 kB".
      e.reply("texts", {{"language", c.language},
                        {"texts",
                         {{"byte_one", ru ? "байт" : "byte"},
                          {"byte_few", ru ? "байта" : "bytes"},
                          {"byte_many", ru ? "байт" : "bytes"}}}});
    });
    EXPECT_EQ(h.core->byteCountText(c.bytes), c.text) << c.language << " " << c.bytes;
  }
}

struct SettingsHarness : Harness {
  std::unique_ptr<SettingsView> view;
  // The script runs inside the base constructor, while the settings parameter it captures by
  // reference is still alive. The view is built afterwards because it needs the finished bridge.
  explicit SettingsHarness(json settings)
      : Harness([&](FakeEngine& e) {
          e.reply("settings", settings);
          e.reply("texts", {{"language", "en"}, {"texts", {{"set_threads_auto", "automatic (%1)"}}}});
        }) {
    view = std::make_unique<SettingsView>(*core);
  }
  // Both lookups go by widget type alone, so another slider or combo box on the page could be
  // returned instead.
  QSlider* slider() const { return view->findChild<QSlider*>(); }
  QComboBox* fps() const { return view->findChild<QComboBox*>(); }
  // Needs the label's whole text to match, and does not ask whether the label is visible.
  bool showsText(const QString& text) const {
    for (QLabel* label : view->findChildren<QLabel*>())
      if (label->text() == text) return true;
    return false;
  }
};

// Starts from the default reply and overrides only the given keys, so a test names just the values
// it depends on.
json settingsWith(std::initializer_list<std::pair<const char*, json>> values) {
  json s = FakeEngine::settingsReply();
  for (const auto& [key, value] : values) s[key] = value;
  return s;
}

// On the narrowest window the page needs no sideways scrolling, whatever its paths and messages:
// the label column gives up some of its width; on a wide window it keeps all of it.
TEST(SettingsLogic, RowsFitTheNarrowestWindow) {
  Harness h([](FakeEngine& e) {
    // The user's folders are long paths, which the page shows shortened.
    json settings = FakeEngine::settingsReply();
    // An unbroken run of 60 letters leaves no space to wrap at, so the row fits only if the path
    // is shortened.
    settings["cacheDir"] = "/home/anna.karenina/.cache/Vantrel/Quorvel/features/" + std::string(60, 'x');
    settings["logDir"] = "/home/anna.karenina/.local/state/Vantrel/Quorvel/logs/" + std::string(60, 'y');
    e.reply("settings", settings);
    e.reply("texts", {{"language", "en"},
                      {"texts",
                       {{"set_open_after", "After export open in"},
                        {"set_open_none", "do not open"},
                        {"set_pos_time", "time (0:16.700)"},
                        {"set_pos_timecode", "timecode (00:00:16:17)"},
                        {"set_pos_seconds", "seconds (16.700)"},
                        {"set_position_format", "Show position as"},
                        {"folder_chosen", "Folder chosen: %1"}}}});
  });
  SettingsView view(*h.core);
  view.show();
  auto* scroll = view.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QLabel* label = nullptr;
  for (QLabel* each : view.findChildren<QLabel*>())
    if (each->text() == "After export open in") label = each;
  ASSERT_TRUE(label);
  for (int width : {779, 1400}) {
    view.resize(width, 600);
    QApplication::processEvents();
    // A second pass, for layout work that the first one posted.
    QApplication::processEvents();
    // Checks the cause as well as the effect: the content's own minimum width must fit the
    // viewport, and no sideways scroll bar may show.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << width;
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
        << width << " " << scroll->widget()->width() << " in " << scroll->viewport()->width();
    // Checked on the wide window only, as the label may shrink on the narrow one.
    if (width == 1400) EXPECT_EQ(label->width(), 230);
  }
  // A status that names a long folder breaks inside it instead of widening the page.
  h.platform.panelAnswers = {"/home/anna/" + QString("Видео_Свадьба_Анны_и_Марка_").repeated(5) + "Экспорт"};
  // The folder name is joined by underscores, so the status has no spaces to wrap at.
  view.chooseExportFolder();
  view.resize(779, 600);
  QApplication::processEvents();
  QApplication::processEvents();
  // The end of the path is still in the status, so the page fits without the message being cut.
  ASSERT_TRUE(view.status().endsWith("Экспорт")) << view.status().toStdString();
  EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
      << scroll->widget()->width() << " in " << scroll->viewport()->width();
}

// The file name needs room to be read: the field takes its full width whenever the page has it.
TEST(SettingsLogic, ExportNameFieldTakesItsWidth) {
  SettingsHarness h(settingsWith({{"exportName", "{session} {date}.{format}"}}));
  auto* field = h.view->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  for (const int width : {900, 1400}) {
    h.view->resize(width, 1200);
    h.view->show();
    settle();
    // An exact match at both widths: the field is not squeezed at 900, nor does it stretch into
    // the spare room at 1400.
    EXPECT_EQ(field->width(), SettingsView::kExportNameWidth) << width;
  }
}

TEST(SettingsLogic, ThreadSliderAndItsText) {
  // Position 0 stands for automatic, and the text then shows the engine's own choice: threads 0
  // with autoThreads 7 reads "automatic (7)". Any other position shows its number.
  SettingsHarness automatic(settingsWith({{"threads", 0}, {"maxThreads", 12}, {"autoThreads", 7}}));
  EXPECT_EQ(automatic.slider()->minimum(), 0);
  EXPECT_EQ(automatic.slider()->maximum(), 12);
  EXPECT_TRUE(automatic.showsText("automatic (7)"));

  SettingsHarness fixed(settingsWith({{"threads", 3}, {"maxThreads", 8}}));
  EXPECT_EQ(fixed.slider()->value(), 3);
  EXPECT_TRUE(fixed.showsText("3"));
  // A maximum of 1 or 0 still gives positions 0 and 1, automatic and one thread.
  for (int max : {1, 0}) {
    SettingsHarness single(settingsWith({{"maxThreads", max}}));
    EXPECT_EQ(single.slider()->maximum(), 1) << max;  // a slider needs two positions
  }

  automatic.engine->clearCommands();
  // A slider signals only a real change; this one stands at 0, so moving it to 5 must send the
  // setting.
  automatic.slider()->setValue(5);
  const auto commands = automatic.engine->commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().name, "setSettings");
  EXPECT_EQ(commands.front().args, json({{"threads", 5}}));
}

TEST(SettingsLogic, DefaultFrameRateLabelsAndNearestEntry) {
  SettingsHarness h(settingsWith({{"defaultFps", 29.97}}));
  QStringList labels;
  for (int i = 0; i < h.fps()->count(); ++i) labels << h.fps()->itemText(i);
  EXPECT_EQ(labels, QStringList({"23.976", "24", "25", "29.970", "30", "50", "59.940", "60"}));
  EXPECT_EQ(h.fps()->currentText(), "29.970");

  // A stored rate that is not in the list shows as its nearest entry. 26 is 1 away from 25 and
  // almost 4 from 29.970, so it shows 25; 24.5 lies midway between 24 and 25 and takes the lower;
  // 1 and 100 fall to the ends of the list.
  for (const auto& [stored, shown] :
       std::vector<std::pair<double, QString>>{{24.5, "24"}, {100, "60"}, {1, "23.976"}, {26, "25"}}) {
    h.engine->reply("settings", settingsWith({{"defaultFps", stored}}));
    h.core->reloadSettings();
    EXPECT_EQ(h.fps()->currentText(), shown) << stored;
  }

  h.engine->clearCommands();
  // Emits the signal Qt keeps for a choice made by the user; setting the index from code would not
  // raise it.
  h.fps()->activated(0);
  ASSERT_FALSE(h.engine->commands().empty());
  // The setting is sent as a number, not as the label's text.
  EXPECT_EQ(h.engine->commands().front().args, json({{"defaultFps", 23.976}}));
}

// Filling the widgets from new settings can fire their change signals. If those were taken for the
// user's edits, each reload would write the settings back to the engine.
TEST(SettingsLogic, ReReadingTheSettingsNeverSendsThemBack) {
  SettingsHarness h(FakeEngine::settingsReply());
  h.engine->clearCommands();
  h.engine->reply("settings", settingsWith({{"threads", 4},
                                            {"maxThreads", 8},
                                            {"defaultFps", 50.0},
                                            {"soundOnClick", false},
                                            {"language", "ru"},
                                            {"exportFolder", "/media/out"},
                                            {"exportName", "{session}"}}));
  h.core->reloadSettings();
  h.view->show();  // showing re-reads as well
  settle();
  EXPECT_EQ(h.slider()->value(), 4);
  EXPECT_EQ(h.fps()->currentText(), "50");
  // Reads are expected here, so only setSettings is ruled out.
  for (const std::string& name : h.engine->commandNames()) EXPECT_NE(name, "setSettings");
}

}  // namespace
}  // namespace qvl::shell::test
