/*
 * User actions go out as core commands, and the results come back through the core's signals. The
 * menu actions open a panel through runPanel and pass the chosen paths on, while a drop on the
 * device area sends its local paths directly. A snapshot change runs SourcesView::sync, which sets
 * the title and the enabled states and then has DeviceArea::sync match its rows to the devices. A
 * language change runs retranslate, which ends in the same sync. Session actions that need a sheet
 * only set the shared UI state.
 */
#include "sources_view.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "device_row.h"
#include "elided_label.h"
#include "plain_label.h"
#include "progress_block.h"
#include "screen_texts.h"
#include "sessions.h"
#include "theme.h"
#include "ui_state.h"

namespace qvl::shell {
namespace {

// The accent outline over the device area while a drag of files hovers; lets the pointer through.
class DropOutline : public QWidget {
 public:
  explicit DropOutline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No background is painted, so the list below stays visible inside the outline.
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The pen is 2 wide and centred on the path, so the path is inset by 1: in a width of 100 it
    // runs from 1 to 99 and the stroke covers 0 to 100 without being cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    painter.setPen(QPen(theme::accent(), 2));
    painter.drawPath(shape);
  }
};

// The click callback holds the core by reference, so the core must outlive the button. The fixed
// width keeps the header steady when a translated label changes length.
MenuButton* menuButton(Core& core, QMenu* menu, int width, QWidget* parent) {
  auto* button = new MenuButton(
      menu, [&core] { core.player().click(); }, parent);
  button->setFixedWidth(width);
  return button;
}

}  // namespace

DeviceArea::DeviceArea(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(6);
  // This stretch stays the last item and pushes the rows to the top; sync inserts new rows before
  // it.
  list_->addStretch(1);
  scroll_->setWidget(content);
  layout->addWidget(scroll_);

  // The empty text and the outline are in no layout; they lie over the scroll area, and
  // resizeEvent gives them their geometry.
  empty_ = plainLabel({}, theme::font(13), theme::textDim(), this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  outline_ = new DropOutline(this);
  outline_->hide();
}

// Matches the number of rows to the devices first, then fills all of them again. Rows are dropped
// from the end whichever device went: if the first of three is removed, the third row goes and the
// other two take over the remaining devices.
void DeviceArea::sync() {
  const Snapshot& snap = core_.snap();
  const auto& devices = snap.devices;
  // Rows are kept by device index, so a row keeps what is typed in it while its place stays.
  while (rows_.size() > devices.size()) {
    DeviceRow* gone = rows_.back();
    rows_.pop_back();
    // Deletion waits for the event loop, so the row is hidden now to disappear at once.
    gone->hide();
    gone->deleteLater();  // the row may be inside its own click handler
  }
  while (rows_.size() < devices.size()) {
    auto* row = new DeviceRow(core_, scroll_->widget());
    // With two rows the layout counts three items, so the new row goes in at index 2, just before
    // the stretch.
    list_->insertWidget(list_->count() - 1, row);
    rows_.push_back(row);
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    // The labels of the other devices, without the row's own.
    QStringList others;
    for (size_t j = 0; j < devices.size(); ++j)
      if (j != i) others << devices[j].label;
    rows_[i]->setDevice(devices[i], snap.busy, others);
  }
  empty_->setText(core_.t(QStringLiteral("no_devices")));
  empty_->setVisible(devices.empty());
  // Raised in this order, the outline ends up above the empty text.
  empty_->raise();
  outline_->raise();
}

DeviceRow* DeviceArea::row(int index) const {
  // The range is checked while the index is still signed; a negative index gives null instead of
  // becoming a huge unsigned one.
  return index >= 0 && index < rowCount() ? rows_[static_cast<size_t>(index)] : nullptr;
}

void DeviceArea::setDropping(bool on) {
  dropping_ = on;
  outline_->setVisible(on);
}

void DeviceArea::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without URLs is left unaccepted, so the outline stays hidden.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setDropping(true);
}

void DeviceArea::dragLeaveEvent(QDragLeaveEvent*) { setDropping(false); }

void DeviceArea::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the outline has to be hidden here too.
  setDropping(false);
  event->acceptProposedAction();  // accepted whatever it carries
  QStringList paths;
  // URLs that are not local files are skipped; if none remain, no command is sent.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  // One command for the whole drop, after the toolkit's drop handling has returned.
  QTimer::singleShot(0, this, [this, paths] { core_.addPaths(QStringLiteral("auto"), paths); });
}

void DeviceArea::resizeEvent(QResizeEvent*) {
  empty_->setGeometry(rect().adjusted(20, 0, -20, 0));
  outline_->setGeometry(rect());
}

SourcesView::SourcesView(Core& core, UIState& ui, QWidget* parent) : QWidget(parent), core_(core), ui_(ui) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = plainLabel({}, theme::font(22, QFont::DemiBold), theme::text(), this);
  header->addWidget(title_);
  header->addSpacing(6);
  sessionTitle_ = new ElidedLabel(1, this);
  sessionTitle_->setFont(theme::font(13));
  sessionTitle_->setColour(theme::textDim());
  // The stretch gives the session title the spare width, which keeps the buttons at the right
  // edge.
  header->addWidget(sessionTitle_, 1);

  addMenu_ = new QMenu(this);
  cameraFolder_ = addMenu_->addAction(QString(), this, [this] { addFolder(QStringLiteral("camera")); });
  recorderFolder_ = addMenu_->addAction(QString(), this, [this] { addFolder(QStringLiteral("recorder")); });
  files_ = addMenu_->addAction(QString(), this, [this] { addFiles(); });
  addMenu_->addSeparator();
  fromXml_ = addMenu_->addAction(QString(), this, [this] { addFromXml(); });
  add_ = menuButton(core_, addMenu_, 130, this);
  header->addWidget(add_);

  sessionMenu_ = new QMenu(this);
  new_ = sessionMenu_->addAction(QString(), this, [this] { ui_.setNameSheet(NameSheetMode::New); });
  open_ = sessionMenu_->addAction(QString(), this, [this] { ui_.setOpenSheet(true); });
  sessionMenu_->addSeparator();
  save_ = sessionMenu_->addAction(QString(), this, [this] { saveSession(core_, ui_); });
  saveAs_ = sessionMenu_->addAction(QString(), this, [this] { ui_.setNameSheet(NameSheetMode::SaveAs); });
  sessionMenu_->addSeparator();
  // The engine's events refresh after a restore; the screen does not.
  restore_ = sessionMenu_->addAction(QString(), this, &SourcesView::restoreLastSession);
  session_ = menuButton(core_, sessionMenu_, 120, this);
  header->addWidget(session_);

  clear_ = new AppButton(
      {}, false, false, [this] { core_.player().click(); }, this);
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    // Keep leaves everything as it is. Otherwise clearDevices is told whether the answer was
    // Replace, the results are reset only if it returns true, and the refresh follows in both
    // cases.
    const HandEditsAnswer answer = askBeforeReplacing(core_, Replacing::Clear);
    if (answer == HandEditsAnswer::Keep) return;
    // The results were the removed devices' results: they go with them.
    if (core_.clearDevices(answer == HandEditsAnswer::Replace)) core_.reset();
    core_.refresh();
  });
  header->addWidget(clear_);
  column->addLayout(header);

  hint_ = plainLabel({}, theme::font(12), theme::textDim(), this);
  hint_->setWordWrap(true);
  column->addWidget(hint_);

  area_ = new DeviceArea(core_, this);
  column->addWidget(area_, 1);
  progress_ = new ProgressBlock(core_, this);
  column->addWidget(progress_);

  connect(&core_, &Core::snapChanged, this, &SourcesView::sync);
  connect(&core_, &Core::textsChanged, this, &SourcesView::retranslate);
  // Ends in sync, so this one call sets the texts and draws the current snapshot.
  retranslate();
}

void SourcesView::retranslate() {
  title_->setText(core_.t(QStringLiteral("sources")));
  add_->setText(menuLabel(core_.t(QStringLiteral("add"))));
  session_->setText(menuLabel(core_.t(QStringLiteral("session_menu"))));
  clear_->setText(core_.t(QStringLiteral("clear")));
  hint_->setText(core_.t(QStringLiteral("drop_hint")));
  cameraFolder_->setText(core_.t(QStringLiteral("camera_folder")));
  recorderFolder_->setText(core_.t(QStringLiteral("recorder_folder")));
  files_->setText(core_.t(QStringLiteral("files_auto")));
  fromXml_->setText(core_.t(QStringLiteral("files_from_xml")));
  new_->setText(core_.t(QStringLiteral("session_new")));
  open_->setText(core_.t(QStringLiteral("session_open")));
  save_->setText(core_.t(QStringLiteral("session_save")));
  saveAs_->setText(core_.t(QStringLiteral("session_save_as")));
  restore_->setText(core_.t(QStringLiteral("restore_session")));
  // Needed after a language change as well, because the untitled placeholder and the empty-list
  // text are translated in there.
  sync();
}

void SourcesView::sync() {
  const Snapshot& snap = core_.snap();
  const bool hasDevices = !snap.devices.empty();
  sessionTitle_->setText(snap.title.isEmpty() ? core_.t(QStringLiteral("session_untitled")) : snap.title);
  add_->setEnabled(!snap.busy);
  session_->setEnabled(!snap.busy);
  clear_->setEnabled(!snap.busy && hasDevices);
  // Being busy is not checked for the menu entries, as the button that opens their menu is already
  // disabled then.
  save_->setEnabled(hasDevices);
  saveAs_->setEnabled(hasDevices);
  restore_->setEnabled(snap.hasAutoSave);
  area_->sync();
}

// Runs the panel, starting in the folder remembered for folderKind, and returns the chosen paths;
// the callers take an empty list as nothing chosen and stop.
QStringList SourcesView::runPanel(PanelMode mode, const QString& titleKey, const QString& folderKind) {
  OpenPanel panel;
  panel.mode = mode;
  panel.title = core_.t(titleKey);
  panel.startFolder = core_.lastFolder(folderKind).value_or(QString());
  // The guard lives until the function returns, so it covers the whole panel call below.
  const Core::ModalGuard guard(core_);  // engine events wait while the panel runs
  return core_.platform().runOpenPanel(panel);
}

// The kind selects the dialog title and is passed on with the folders, but the start folder is
// remembered under "media" for both kinds and for addFiles.
void SourcesView::addFolder(const QString& kind) {
  const QString title =
      kind == QLatin1String("camera") ? QStringLiteral("dlg_camera_folder") : QStringLiteral("dlg_recorder_folder");
  const QStringList folders = runPanel(PanelMode::Folders, title, QStringLiteral("media"));
  if (folders.isEmpty()) return;
  core_.rememberFolder(QStringLiteral("media"), folders.first());
  core_.addPaths(kind, folders);
}

void SourcesView::restoreLastSession() {
  // The restore runs only if leaving is allowed now. The callback repeats this whole method, so
  // the check is made again on that later attempt.
  if (mayLeaveSession(core_, ui_, Leaving::OtherSession, [this] { restoreLastSession(); })) core_.restoreAutoSave();
}

void SourcesView::addFiles() {
  const QStringList files = runPanel(PanelMode::Files, QStringLiteral("dlg_device_files"), QStringLiteral("media"));
  if (files.isEmpty()) return;
  core_.rememberFile(QStringLiteral("media"), files.first());
  core_.addPaths(QStringLiteral("auto"), files);
}

void SourcesView::addFromXml() {
  const QStringList chosen = runPanel(PanelMode::Timeline, QStringLiteral("dlg_files_from_xml"), QStringLiteral("xml"));
  if (chosen.isEmpty()) return;
  // Only the first chosen file is remembered and imported.
  core_.rememberFile(QStringLiteral("xml"), chosen.first());
  core_.importXmlAsDevices(chosen.first());
  core_.refresh();
}

}  // namespace qvl::shell
