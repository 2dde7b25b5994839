#include "elided_label.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include "name_elision.h"
#include "screen_texts.h"

namespace qvl::shell {
namespace {

// The text broken into lines of at most `width` pixels.
QStringList wrap(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// The first `head` and the last `tail` words with an ellipsis for those between.
QString withoutMiddle(const QStringList& words, qsizetype head, qsizetype tail) {
  return words.mid(0, head).join(QLatin1Char(' ')) + QStringLiteral(" … ") +
         words.mid(words.size() - tail).join(QLatin1Char(' '));
}

// The whole pixels a line of the text takes, rounded up.
int textWidth(const QString& text, const QFont& font) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(std::max(1, maxLines)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (maxLines_ > 1) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  colour_ = palette().color(QPalette::WindowText);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void ElidedLabel::setTellsApart(qsizetype index) {
  if (index == tellsApart_) return;
  tellsApart_ = index;
  update();
}

void ElidedLabel::setShownWith(const QStringList& names) {
  if (names == shownWith_) return;
  shownWith_ = names;
  update();
}

QStringList ElidedLabel::linesFor(int width) const {
  if (text_.isEmpty() || width <= 0) return {};
  QString flat = text_;
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // A text that fits is never shortened or wrapped: eliding and wrapping measure in fractions of a
  // pixel and would break a text given exactly its own rounded width.
  if (textWidth(flat, font()) <= width) return {flat};
  if (maxLines_ == 1 && !shownWith_.isEmpty()) return {elideApart(QStringList(flat) + shownWith_, width, font())[0]};
  if (maxLines_ == 1) return {elideName(flat, width, font(), tellsApart_)};
  QStringList lines = wrap(flat, font(), width);
  // Too long: leave out whole words from the middle, so no line starts or ends inside a word.
  const QStringList words = flat.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  qsizetype head = (words.size() + 1) / 2;
  qsizetype tail = words.size() - head;
  while (lines.size() > maxLines_ && head + tail > 1) {
    --(head > tail ? head : tail);
    lines = wrap(withoutMiddle(words, head, tail), font(), width);
  }
  // A word wider than the lines allowed: shorten the middle by characters instead.
  for (int budget = width * maxLines_; lines.size() > maxLines_ && budget > 0; budget -= std::max(8, width / 10))
    lines = wrap(elideName(flat, budget, font()), font(), width);
  while (lines.size() > maxLines_) lines.removeLast();
  return lines;
}

QStringList ElidedLabel::shownLines() const { return linesFor(width()); }

QString ElidedLabel::shownToolTip() const {
  if (!toolTip().isEmpty()) return toolTip();
  QString flat = text_;
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return shownLines().join(QLatin1Char(' ')) == flat ? QString() : text_;
}

bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    // Not shortened: the tooltip of the row or card around it, as for any label.
    const QString tip = shownToolTip();
    if (tip.isEmpty()) return QWidget::event(event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainTooltip(tip), this);
    return true;
  }
  return QWidget::event(event);
}

QSize ElidedLabel::sizeHint() const { return {textWidth(text_, font()), QFontMetrics(font()).height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

int ElidedLabel::heightForWidth(int width) const {
  const QFontMetrics metrics(font());
  const auto lines = std::max<qsizetype>(1, linesFor(width).size());
  return metrics.height() + static_cast<int>(lines - 1) * metrics.lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(colour_);
  painter.setFont(font());
  const QStringList lines = shownLines();
  const QFontMetrics metrics(font());
  const int total = lines.isEmpty() ? 0 : metrics.height() + static_cast<int>(lines.size() - 1) * metrics.lineSpacing();
  int y = alignment_ & Qt::AlignTop ? 0 : (height() - total) / 2;
  for (const QString& line : lines) {
    painter.drawText(QRect(0, y, width(), metrics.height()),
                     (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += metrics.lineSpacing();
  }
}

}  // namespace qvl::shell
