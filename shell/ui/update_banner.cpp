/*
 * Builds and paints the strip that announces a newer version, and routes its buttons. The
 * constructor puts icon, version text, an optional notes button, Download and Later in one row.
 * Download passes the stored address through openDownload, and Later asks the core to clear the
 * update. showNotes builds its popover on demand and records it in popover_, which keeps a second
 * one from opening while the first exists.
 */
#include "update_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_button.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {
namespace {

// A downward arrow in a filled circle, in the accent colour.
class DownloadIcon : public QWidget {
 public:
  explicit DownloadIcon(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent());
    // The half-pixel inset keeps the smoothed edge inside the widget: 0.5 + 17 = 17.5, within the
    // fixed 18.
    painter.drawEllipse(QRectF(0.5, 0.5, 17, 17));
    painter.setPen(QPen(theme::bg(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(9, 4.5), QPointF(9, 12.5));
    QPainterPath head;
    head.moveTo(5.5, 9.5);
    head.lineTo(9, 13);
    head.lineTo(12.5, 9.5);
    // An open path is still filled with the current brush. The accent brush would paint over the
    // lower part of the shaft, from y 9.5 down.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(head);
  }
};

}  // namespace

void openDownload(Platform& platform, const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  if (address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty())
    platform.openUrl(address);
}

UpdateBanner::UpdateBanner(Core& core, const UpdateInfo& info, QWidget* parent)
    : QFrame(parent), core_(core), info_(info) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(16, 8, 16, 9);  // the bottom line takes one more
  line->setSpacing(10);
  line->addWidget(new DownloadIcon(this));
  line->addWidget(plainLabel(core_.t(QStringLiteral("upd_available"), {info_.version}), theme::font(13, QFont::Medium),
                             theme::text(), this));
  // Without notes there is no button and notesButton_ stays null; showNotes then anchors the
  // popover to the banner itself.
  if (!info_.notes.isEmpty()) {
    auto* notes = new QPushButton(core_.t(QStringLiteral("upd_notes")), this);
    notes->setFlat(true);
    notes->setCursor(Qt::PointingHandCursor);
    notes->setFont(theme::font(13));
    notes->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; text-decoration: underline; }")
            .arg(theme::accent().name()));
    connect(notes, &QPushButton::clicked, this, &UpdateBanner::showNotes);
    notesButton_ = notes;
    line->addWidget(notes);
  }
  line->addStretch(1);
  // Captures the Core behind the reference parameter, so the handler stays valid after the
  // constructor returns, for as long as that Core lives.
  const auto click = [&core] { core.player().click(); };
  download_ = new AppButton(core_.t(QStringLiteral("upd_download")), true, false, click, this);
  connect(download_, &QAbstractButton::clicked, this, [this] { openDownload(core_.platform(), info_.url); });
  line->addWidget(download_);
  later_ = new AppButton(core_.t(QStringLiteral("upd_later")), false, false, click, this);
  connect(later_, &QAbstractButton::clicked, this, [this] { core_.clearUpdate(); });
  line->addWidget(later_);
}

void UpdateBanner::showNotes() {
  if (popover_) return;
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  popup->setFixedSize(420, 300);
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(popup);
  // The label takes the viewport's width, which word wrap needs, and grows downwards past it. With
  // the scroll bar always shown, that width does not depend on the length of the notes.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QLabel* text = plainLabel(info_.notes, theme::font(13), theme::text(), scroll);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text->setContentsMargins(16, 16, 16, 16);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  scroll->setWidget(text);
  layout->addWidget(scroll);
  popover_ = popup;
  connect(popup, &QObject::destroyed, this, [this] { popover_ = nullptr; });
  const QWidget* anchor = notesButton_ ? static_cast<QWidget*>(notesButton_) : this;
  // A popup is a window of its own, so it is placed in screen coordinates: 4 pixels below the
  // anchor's bottom left corner.
  popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
  popup->show();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::panel());
  painter.fillRect(QRect(0, height() - 1, width(), 1), theme::border());
}

}  // namespace qvl::shell
