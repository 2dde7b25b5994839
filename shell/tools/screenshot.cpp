// quorvel_screenshot --out FILE.png [--screen sources|results|settings|help] [--language en|ru]
//                    [--state idle|running|done|imported] [--devices N]
//                    [--progress F] [--size WxH] [--log TEXT] [--error TEXT] [--open ROW] [--scroll F]
//                    [--sheet new|saveas|open|quit|replace] [--device-label NAME] [--rows FILE.json]
//                    [--in-use] [--long-names]
// Draws the window over the scripted engine and saves it as PNG.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>

#include "screenshot_scene.h"

// Fills a SceneOptions from the command line, lets ScreenshotScene draw it and saves the picture.
// Returns 0 when the file is written, 1 when it cannot be saved, and 2 for a missing --out, an
// unknown screen or an unusable rows file. Device count, progress, size and scroll are clamped
// into range, not refused.
int main(int argc, char** argv) {
  using namespace qvl::shell;
  // Has to exist before any widget is made, and outlives the scene because the scene is declared
  // after it.
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOptions({{"out", "PNG file to write.", "file"},
                     {"screen", "sources, results, settings or help.", "screen", "sources"},
                     {"language", "en or ru.", "language", "en"},
                     {"state", "Engine state.", "state", "idle"},
                     {"devices", "Number of devices.", "count", "0"},
                     {"progress", "Run progress 0 to 1 while running.", "fraction", "0.42"},
                     {"size", "Window size.", "WxH", "1100x720"},
                     {"log", "A log line.", "text"},
                     {"error", "A log line marked as a failure.", "text"},
                     {"open", "On the Results screen, the row to open.", "row", "-1"},
                     {"scroll", "How far down a scrolling screen is shown, 0 to 1.", "fraction", "0"},
                     {"sheet", "new, saveas, open, quit or replace: a sheet over the window.", "sheet"},
                     {"device-label", "The first device's name.", "label"},
                     {"rows", "An engine's rows reply (JSON) in place of the scripted rows.", "file"},
                     {"in-use", "Another Quorvel has the data folder."},
                     {"long-names", "Long clip and device names, two cameras alike but for a word."}});
  // Ends the process itself on --help or on an option it does not know.
  parser.process(app);
  if (!parser.isSet("out")) {
    std::fprintf(stderr, "quorvel_screenshot: --out is required\n");
    return 2;
  }
  const std::map<QString, Screen> screens = {{"sources", Screen::Sources},
                                             {"results", Screen::Results},
                                             {"settings", Screen::Settings},
                                             {"help", Screen::Help}};
  // The screen is the one name checked here. Language, state and sheet are passed on as given; a
  // sheet name that capture() does not know gives the plain window.
  const auto screen = screens.find(parser.value("screen"));
  if (screen == screens.end()) {
    std::fprintf(stderr, "quorvel_screenshot: unknown screen\n");
    return 2;
  }
  SceneOptions options;
  options.screen = screen->second;
  options.language = parser.value("language").toStdString();
  options.state = parser.value("state").toStdString();
  // Text that is no number reads as 0, which here means no devices.
  options.devices = std::clamp(parser.value("devices").toInt(), 0, 50);
  options.progress = std::clamp(parser.value("progress").toDouble(), 0.0, 1.0);
  // A value that does not split into two parts leaves the scene's default size. Otherwise each
  // side is clamped by itself: 800x600 becomes 980x640.
  const QStringList size = parser.value("size").split('x');
  if (size.size() == 2)
    options.size = QSize(std::clamp(size[0].toInt(), 980, 4000), std::clamp(size[1].toInt(), 640, 4000));
  // A negative row, the default, opens none.
  options.open = parser.value("open").toInt();
  options.scroll = std::clamp(parser.value("scroll").toDouble(), 0.0, 1.0);
  options.sheet = parser.value("sheet").toStdString();
  options.deviceLabel = parser.value("device-label");
  options.longNames = parser.isSet("long-names");
  if (parser.isSet("rows")) {
    QFile file(parser.value("rows"));
    // Parsing is told not to throw: broken JSON gives a discarded value and an unreadable file a
    // null one. Neither is an object, so the check below catches both.
    nlohmann::json rows = file.open(QIODevice::ReadOnly)
                              ? nlohmann::json::parse(file.readAll().toStdString(), nullptr, false)
                              : nlohmann::json();
    if (!rows.is_object() || !rows.contains("rows")) {
      std::fprintf(stderr, "quorvel_screenshot: %s holds no rows reply\n", qPrintable(parser.value("rows")));
      return 2;
    }
    // These are used in the done and imported states only; in any other state the scene asks for
    // no rows.
    options.rows = std::move(rows);
  }
  options.inUse = parser.isSet("in-use");
  // Plain lines are added before failures, whatever their order on the command line.
  for (const QString& line : parser.values("log")) options.log.emplace_back(line, true);
  for (const QString& line : parser.values("error")) options.log.emplace_back(line, false);
  ScreenshotScene scene(options);
  if (!scene.capture().save(parser.value("out"), "PNG")) {
    std::fprintf(stderr, "quorvel_screenshot: cannot write %s\n", qPrintable(parser.value("out")));
    return 1;
  }
  return 0;
}
