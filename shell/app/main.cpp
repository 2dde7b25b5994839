// Quorvel: the desktop application.
#include <QApplication>
#include <QStyleFactory>

#include "core/c_engine_api.h"
#include "core/core.h"
#include "core/desktop_platform.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

int main(int argc, char** argv) {
  using namespace qvl::shell;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setDesktopFileName(QStringLiteral("quorvel"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(theme::palette());

  DesktopPlatform platform;
  Core core(std::make_unique<CEngineApi>(), platform);
  UIState ui;
  MainWindow window(core, ui);
  // Without the engine no text table exists to say it in the user's language.
  if (!core.hasEngine())
    core.append(QStringLiteral("The engine could not start with the data folder %1.").arg(platform.userFolders().data),
                false);
  window.show();
  window.raise();
  window.activateWindow();
  return app.exec();
}
