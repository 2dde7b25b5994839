#pragma once

// Qt's own words (the file dialogs' buttons and labels, the text fields' menus) in the interface
// language, from the translations Debian ships with Qt.

#include <memory>

#include <QObject>

class QTranslator;

namespace qvl::shell {

class Core;

class QtTranslation : public QObject {
  Q_OBJECT
 public:
  explicit QtTranslation(Core& core, QObject* parent = nullptr);
  ~QtTranslation() override;
  // The language whose Qt texts are installed; empty for Qt's English.
  QString installed() const { return installed_; }

 private:
  void follow();

  Core& core_;
  std::unique_ptr<QTranslator> translator_;
  QString installed_;
};

}  // namespace qvl::shell
