/*
 * Keeps the title as a translation key, not as finished words, so the label can look it up again
 * whenever the core reports changed texts.
 */
#include "placeholder_screen.h"

#include "core/core.h"
#include "theme.h"

namespace qvl::shell {

PlaceholderScreen::PlaceholderScreen(Core& core, QString titleKey, QWidget* parent)
    : QLabel(parent), core_(core), titleKey_(std::move(titleKey)) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setFont(theme::font(20, QFont::DemiBold));
  QPalette p = palette();
  p.setColor(QPalette::WindowText, theme::textDim());
  setPalette(p);
  const auto retranslate = [this] { setText(core_.t(titleKey_)); };
  connect(&core_, &Core::textsChanged, this, retranslate);
  // The signal covers later changes only, so the first text is set here.
  retranslate();
}

}  // namespace qvl::shell
