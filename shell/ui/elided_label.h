#pragma once

// Plain text on at most a few lines, shortened in the middle when it does not fit, so both the
// start and the end of a file name or message stay readable; a shortened text shows whole as the
// tooltip unless the label has one of its own.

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
  // The first character that tells this name from the others shown with it (-1: none known).
  void setTellsApart(qsizetype index);
  // The names shown with this one at the same width: where a shortened name would look like
  // one of theirs, it keeps in view what differs.
  void setShownWith(const QStringList& names);
  // The lines drawn at the current width.
  QStringList shownLines() const;
  // The tooltip shown: the label's own, else the whole text while it is shortened.
  QString shownToolTip() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList linesFor(int width) const;

  int maxLines_;
  QString text_;
  qsizetype tellsApart_ = -1;
  QStringList shownWith_;
  QColor colour_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace qvl::shell
