// Quorvel: the desktop application.
#include <QApplication>
#include <QStyleFactory>

#include "core/core.h"
#include "core/desktop_platform.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/ui_state.h"
#include "unavailable_engine.h"
#ifdef QVL_SHELL_HAS_ENGINE
#include "core/c_engine_api.h"
#endif

int main(int argc, char** argv) {
  using namespace qvl::shell;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setDesktopFileName(QStringLiteral("quorvel"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(theme::palette());

#ifdef QVL_SHELL_HAS_ENGINE
  auto engine = std::make_unique<CEngineApi>();
#else
  auto engine = std::make_unique<UnavailableEngine>();
#endif
  DesktopPlatform platform;
  Core core(std::move(engine), platform);
  UIState ui;
  MainWindow window(core, ui);
  if (!core.hasEngine()) core.append(QStringLiteral("The engine is not available in this build."), false);
  window.show();
  window.raise();
  window.activateWindow();
  return app.exec();
}
