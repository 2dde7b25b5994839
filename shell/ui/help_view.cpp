/*
 * Loads a guide as text and shows it in a scrolling page that is thrown away and built anew
 * instead of being updated in place. Showing the view and changes of texts or settings all lead to
 * the same rebuild, which does nothing while the view is hidden.
 */
#include "help_view.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "about_card.h"
#include "card.h"
#include "core/core.h"
#include "core/resources.h"
#include "markdown_view.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {
namespace {

constexpr qint64 kMaxGuideBytes = 4 << 20;

QWidget* inCard(QWidget* content) {
  auto* card = new Card;
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->addWidget(content);
  return card;
}

}  // namespace

// The Russian guide stands in only when the language has no file of its own.
QString helpGuide(const QString& language) {
  auto path = resourcePath(QStringLiteral("help/guide.") + language + QStringLiteral(".md"));
  if (!path) path = resourcePath(QStringLiteral("help/guide.ru.md"));
  if (!path) return {};
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 4 MiB (4 << 20 = 4194304 bytes) are read, so an oversized file cannot fill the memory;
  // the rest is left out.
  const QByteArray bytes = file.read(kMaxGuideBytes);
  // Stateless makes an incomplete character at the end count as an error instead of being kept for
  // a next call. The error can be asked for only after the decoding.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  return decoder.hasError() ? QString() : text;
}

HelpView::HelpView(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  connect(&core_, &Core::textsChanged, this, &HelpView::rebuild);
  connect(&core_, &Core::settingsChanged, this, &HelpView::rebuild);
}

void HelpView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
}

void HelpView::rebuild() {
  // Changes that arrive while hidden need no record, because showEvent builds from the core's
  // current state each time.
  if (!isVisible()) return;  // built again when shown
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);
  column->addWidget(plainLabel(core_.t(QStringLiteral("help")), theme::font(22, QFont::DemiBold), theme::text(), page));
  Core& core = core_;
  column->addWidget(
      inCard(new MarkdownView(helpGuide(core_.settings().language), [&core](const QUrl& url) { core.openUrl(url); })));
  QLabel* about =
      plainLabel(core_.t(QStringLiteral("about")), theme::font(13, QFont::DemiBold), theme::textDim(), page);
  about->setContentsMargins(0, 6, 0, 0);
  column->addWidget(about);
  column->addWidget(inCard(new AboutCard(core_)));
  column->addStretch(1);
  // The position is read before the old page goes and given back once the new one is in, so a
  // rebuild need not send the reader to the top. takeWidget hands the old page over to the caller,
  // which has to delete it.
  const int position = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  delete scroll_->takeWidget();
  scroll_->setWidget(page);
  scroll_->verticalScrollBar()->setValue(position);
}

}  // namespace qvl::shell
