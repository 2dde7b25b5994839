#pragma once

// Draws Markdown blocks: headings, paragraphs, items with their markers and indent, and tables
// whose first row is the header. Inline markup is escaped rich text; links go to the desktop's
// handler through `openLink`.

#include <functional>

#include <QUrl>
#include <QWidget>

#include "core/markdown.h"

namespace qvl::shell {

class MarkdownView : public QWidget {
  Q_OBJECT
 public:
  MarkdownView(const QString& text, std::function<void(const QUrl&)> openLink, QWidget* parent = nullptr);

  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }

 private:
  std::vector<MarkdownBlock> blocks_;
};

}  // namespace qvl::shell
