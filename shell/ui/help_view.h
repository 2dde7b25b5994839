#pragma once

// The Help screen: the guide in the interface language (the Russian guide when there is none),
// drawn from its Markdown, and the About card. Built again whenever texts or settings change.

#include <QWidget>

class QScrollArea;

namespace qvl::shell {

class Core;

// The guide's text for a language; empty when no guide can be read as UTF-8.
QString helpGuide(const QString& language);

class HelpView : public QWidget {
  Q_OBJECT
 public:
  explicit HelpView(Core& core, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  Core& core_;
  QScrollArea* scroll_;
};

}  // namespace qvl::shell
