/*
 * Builds a dialog that lists the saved sessions Core reports and opens the one picked. A click on
 * a row and a file chosen in the panel both end in openSession, which switches the session and
 * closes the sheet. The list is read once, in the constructor, so it does not follow sessions
 * saved or removed while the sheet is up. Showing the folder leaves the sheet open.
 */
#include "open_sheet.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "core/session_texts.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {
namespace {

// A whole-row button: the title over the meta line, on a rounded Theme.bg panel.
class SessionRow : public QAbstractButton {
 public:
  SessionRow(const QString& title, const QString& meta, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    column->addWidget(plainLabel(title, theme::font(13, QFont::DemiBold), theme::text(), this));
    column->addWidget(plainLabel(meta, theme::font(11), theme::textDim(), this));
    // Passes mouse events over the labels to the row, so that a press on the text counts as a
    // press on the button. The loop has to come after both labels are added, since it reaches only
    // the children that exist by then.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // QAbstractButton leaves painting to its subclasses. Only the background is drawn here, in
  // another colour while pressed; the labels are child widgets and paint themselves on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, isDown() ? theme::panelHover() : theme::bg());
  }
};

}  // namespace

OpenSheet::OpenSheet(Core& core, QWidget* parent) : QDialog(parent), core_(core) {
  setWindowTitle(core_.t(QStringLiteral("session_open_title")));
  setFixedWidth(520);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, theme::panel());
  setPalette(p);

  sessions_ = core_.savedSessions();
  // Comes before the rows are built, because their dates are written in the language read from the
  // settings.
  core_.reloadSettings();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(plainLabel(windowTitle(), theme::font(17, QFont::DemiBold), theme::text(), this));
  if (sessions_.empty()) {
    QLabel* none = plainLabel(core_.t(QStringLiteral("session_none")), theme::font(13), theme::textDim(), this);
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(80);
    column->addWidget(none);
  } else {
    auto* scroll = new QScrollArea(this);
    // Lets the scroll area stretch the list to its own width, so the rows fill the sheet.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // a bar only when the list is taller
    scroll->setMaximumHeight(360);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (const SavedSession& session : sessions_) {
      const QString meta =
          core_.t(QStringLiteral("session_meta"), {sessionDateText(session.modified, core_.settings().language),
                                                   core_.countText(session.devices, QStringLiteral("device")),
                                                   core_.countText(session.clips, QStringLiteral("clip"))});
      auto* row = new SessionRow(session.title, meta, list);
      // The path is copied into the handler, which runs long after the loop's reference is gone.
      connect(row, &QAbstractButton::clicked, this, [this, path = session.path] { openSession(path); });
      rows->addWidget(row);
      // Pushed in the loop's order, so rows_[i] belongs to sessions_[i]; with no sessions both
      // stay empty. The list widget owns the buttons and rows_ only points at them.
      rows_.push_back(row);
    }
    // Takes up spare height, so a few rows stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    // Measured once the rows are in. A list 150 high gets a minimum of 150 and shows whole; one
    // 900 high gets 360, which is also the maximum, and scrolls.
    scroll->setMinimumHeight(std::min(360, list->sizeHint().height()));
    column->addWidget(scroll);
  }

  auto* buttons = new QHBoxLayout;
  const auto click = [&core] { core.player().click(); };
  auto* file = new AppButton(core_.t(QStringLiteral("session_open_file")), false, false, click, this);
  connect(file, &QAbstractButton::clicked, this, &OpenSheet::openFile);
  buttons->addWidget(file);
  auto* folder = new AppButton(core_.t(QStringLiteral("session_show_folder")), false, true, click, this);
  connect(folder, &QAbstractButton::clicked, this, &OpenSheet::showSessionsFolder);
  buttons->addWidget(folder);
  buttons->addStretch(1);
  auto* cancel = new AppButton(core_.t(QStringLiteral("cancel")), false, false, click, this);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
}

// Playback stops before the session is replaced, and Core is refreshed before accept() closes the
// sheet.
void OpenSheet::openSession(const QString& path) {
  core_.stopPlayback();
  core_.openSession(path);
  core_.refresh();
  accept();
}

void OpenSheet::openFile() {
  FilePanel panel;
  panel.title = core_.t(QStringLiteral("dlg_open_session"));
  // An empty start folder when none is remembered for sessions.
  panel.startFolder = core_.lastFolder(QStringLiteral("session")).value_or(QString());
  // No file type is registered for sessions here, so the panel offers every file.
  const std::optional<QString> file = core_.choosePath(&Platform::chooseOpenFile, panel, QStringLiteral("session"));
  // Without a chosen file nothing happens and the sheet stays open for another choice.
  if (file) openSession(*file);
}

void OpenSheet::showSessionsFolder() {
  const QString folder = core_.settings().sessionsDir;
  // mkpath also makes missing parent folders and succeeds when the folder is already there.
  QDir().mkpath(folder);  // a folder that cannot be made is still handed on
  core_.openPath(folder);
}

}  // namespace qvl::shell
