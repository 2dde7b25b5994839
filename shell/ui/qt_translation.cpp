/*
 * Keeps at most one Qt translator installed, matching the language setting: follow() runs at
 * construction and on each settings change, and swaps the translator only when the wanted language
 * differs.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/core.h"

namespace qvl::shell {

QtTranslation::QtTranslation(Core& core, QObject* parent) : QObject(parent), core_(core) {
  connect(&core_, &Core::settingsChanged, this, &QtTranslation::follow);
  follow();
}

QtTranslation::~QtTranslation() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

void QtTranslation::follow() {
  const QString wanted = core_.settings().language == QLatin1String("ru") ? QStringLiteral("ru") : QString();
  if (wanted == installed_) return;
  if (translator_) {
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
  }
  // Cleared before loading, so after a failed load the next settings change tries again.
  installed_.clear();
  if (wanted.isEmpty()) return;
  auto translator = std::make_unique<QTranslator>();
  // A missing translation file leaves Qt's English words; nothing else depends on it.
  if (!translator->load(QStringLiteral("qtbase_") + wanted, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
  QCoreApplication::installTranslator(translator.get());
  // Installing does not transfer ownership, so the member must keep the translator alive while it
  // is in use.
  translator_ = std::move(translator);
  installed_ = wanted;
}

}  // namespace qvl::shell
