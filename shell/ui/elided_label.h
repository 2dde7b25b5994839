#pragma once

// Plain text on at most a few lines, shortened in the middle when it does not fit, so both the
// start and the end of a file name or message stay readable.

#include <QColor>
#include <QWidget>

namespace qvl::shell {

class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColour(const QColor& colour);
  void setAlignment(Qt::Alignment alignment);
  // The lines drawn at the current width.
  QStringList shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList linesFor(int width) const;

  int maxLines_;
  QString text_;
  QColor colour_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace qvl::shell
