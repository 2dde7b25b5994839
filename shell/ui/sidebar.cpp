/*
 * Two signal paths keep the column current. The core's text and snapshot signals lead to
 * retranslate, which rewrites the button titles and the status line, while the UI state's screen
 * signal leads to showScreen, which moves the checked mark. A click goes the other way: it sets
 * the screen in the shared UI state and then redraws the marks from that state, so the buttons
 * hold no selection of their own. The status text is worked out from the snapshot alone by a free
 * function.
 */
#include "sidebar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/core.h"
#include "plain_label.h"
#include "screen_texts.h"
#include "theme.h"
#include "ui_state.h"

namespace qvl::shell {
namespace {

// A navigation entry: the whole rounded rectangle reacts, filled with the accent when selected.
class NavButton : public QAbstractButton {
 public:
  explicit NavButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFont(theme::font(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // The width of 100 is only a hint, since the horizontal policy is Expanding; the height is fixed
  // at the font height plus 16 pixels.
  QSize sizeHint() const override { return {100, QFontMetrics(font()).height() + 16}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 7, 7);
      painter.fillPath(shape, theme::accent());
    }
    painter.setPen(theme::text());
    painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
  }
};

}  // namespace

QString screenTitleKey(Screen screen) {
  switch (screen) {
    case Screen::Sources:
      return QStringLiteral("sources");
    case Screen::Results:
      return QStringLiteral("results");
    case Screen::Settings:
      return QStringLiteral("settings");
    case Screen::Help:
      return QStringLiteral("help");
  }
  // A value outside the four screens gets an empty key.
  return {};
}

QString sidebarStatusLine(const Core& core) {
  const Snapshot& snap = core.snap();
  // The order decides which text wins: a running job hides the finished or imported state, and the
  // device and file counts appear when none of these apply.
  if (snap.busy) return core.t(QStringLiteral("syncing"), {QString::number(wholePercent(snap.progress))});
  if (snap.state == kStateDone)
    return core.t(core.runCancelled() ? QStringLiteral("sync_cancelled") : QStringLiteral("sync_done"));
  if (snap.state == kStateImported) return core.t(QStringLiteral("xml_loaded"));
  return core.t(QStringLiteral("devices_files"),
                {core.countText(static_cast<int64_t>(snap.devices.size()), QStringLiteral("device")),
                 core.filesText(snap.totalFiles)});
}

Sidebar::Sidebar(Core& core, UIState& ui, QWidget* parent) : QWidget(parent), core_(core), ui_(ui) {
  setFixedWidth(200);
  // Without this the widget would not paint the Window colour set below.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, theme::sidebar());
  setPalette(p);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(6);
  auto* header = new QVBoxLayout;
  header->setSpacing(2);
  header->setContentsMargins(0, 0, 0, 18);
  header->addWidget(plainLabel(QStringLiteral("Quorvel"), theme::font(17, QFont::DemiBold), theme::text(), this));
  header->addWidget(plainLabel(QStringLiteral("v") + core_.version(), theme::font(11), theme::textDim(), this));
  column->addLayout(header);

  for (Screen screen : kScreens) {
    auto* button = new NavButton(this);
    connect(button, &QAbstractButton::clicked, this, [this, screen] {
      // setScreen emits even for the screen already shown.
      ui_.setScreen(screen);
      showScreen();  // a click on the selected entry must not uncheck it
    });
    buttons_.emplace_back(screen, button);
    column->addWidget(button);
  }
  column->addStretch(1);

  status_ = plainLabel({}, theme::font(11), theme::textDim(), this);
  status_->setWordWrap(true);
  // The text may wrap, but takes at most two lines of the column's height.
  status_->setMaximumHeight(2 * QFontMetrics(status_->font()).lineSpacing());
  column->addWidget(status_);

  connect(&core_, &Core::textsChanged, this, &Sidebar::retranslate);
  connect(&core_, &Core::snapChanged, this, &Sidebar::retranslate);
  connect(&ui_, &UIState::screenChanged, this, &Sidebar::showScreen);
  // The signals report later changes only, so the first texts and the first mark are set here,
  // after the buttons and the status label exist.
  retranslate();
  showScreen();
}

QAbstractButton* Sidebar::button(Screen screen) const {
  for (const auto& [s, button] : buttons_)
    if (s == screen) return button;
  return nullptr;
}

void Sidebar::retranslate() {
  for (const auto& [screen, button] : buttons_) button->setText(core_.t(screenTitleKey(screen)));
  status_->setText(sidebarStatusLine(core_));
}

void Sidebar::showScreen() {
  // The buttons are checkable but not auto-exclusive, so this loop is what leaves a single one
  // checked.
  for (const auto& [screen, button] : buttons_) button->setChecked(screen == ui_.screen());
}

}  // namespace qvl::shell
