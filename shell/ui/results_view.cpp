/*
 * Builds the screen once, then keeps it in step with the core through signals. A snapshot change
 * runs syncSnapshot, which ends in syncList; a change of rows runs syncList alone, and the status
 * has its own path. Clicks on chips and rows change only the filter, the expanded row or the pins,
 * and then call syncList to show the result. Both sync methods can run at any time after
 * construction, since they derive what they show from the core and those few fields.
 */
#include "results_view.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "elided_label.h"
#include "filter_chip.h"
#include "plain_label.h"
#include "result_list.h"
#include "results_listing.h"
#include "screen_texts.h"
#include "sessions.h"
#include "theme.h"
#include "ui_state.h"

namespace qvl::shell {
namespace {

// Height in pixels allowed for one warning, and the tallest the warnings box may grow before it
// scrolls.
constexpr int kWarningLine = 18;
constexpr int kWarningsMax = 96;
constexpr int kEmptyWidth = 480;

}  // namespace

CentredColumn::CentredColumn(int maxWidth, QWidget* parent) : QWidget(parent), maxWidth_(maxWidth) {}

void CentredColumn::resizeEvent(QResizeEvent* event) {
  // Side margins narrow the content to its maximum width, centred.
  if (layout()) {
    // At a width of 601 and a maximum of 480, 121 pixels are spare: 60 go left and 61 right, so an
    // odd pixel is not lost. In a narrower widget the spare is 0 and the content takes the full
    // width.
    const int spare = std::max(0, width() - maxWidth_);
    layout()->setContentsMargins(spare / 2, 0, spare - spare / 2, 0);
  }
  QWidget::resizeEvent(event);
}

ResultsView::ResultsView(Core& core, UIState& ui, QWidget* parent)
    : QWidget(parent), core_(core), ui_(ui), lastState_(core.snap().state), lastRecorder_(core.snap().currentRecorder) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addLayout(createHeader());
  // This block and the empty one share the same stretch, and syncSnapshot shows just one of them,
  // which then takes all the spare height.
  column->addWidget(createResultsBlock(), 1);
  column->addWidget(createEmptyBlock(), 1);
  column->addWidget(createWarningsArea());

  // The status and, under it in the failure colour, what went wrong beside it.
  auto* statusLines = new QVBoxLayout;
  statusLines->setSpacing(2);
  status_ = new ElidedLabel(2, this);
  status_->setFont(theme::font(12));
  statusLines->addWidget(status_);
  statusNote_ = new ElidedLabel(2, this);
  statusNote_->setFont(theme::font(12));
  statusNote_->setColour(theme::error());
  statusNote_->hide();
  statusLines->addWidget(statusNote_);
  column->addLayout(statusLines);

  exportSlot_ = new QWidget(this);
  exportLayout_ = new QVBoxLayout(exportSlot_);
  exportLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(exportSlot_);

  connect(&core_, &Core::snapChanged, this, &ResultsView::syncSnapshot);
  connect(&core_, &Core::rowsChanged, this, &ResultsView::syncList);
  connect(&core_, &Core::statusChanged, this, &ResultsView::syncStatus);
  connect(&core_, &Core::textsChanged, this, &ResultsView::retranslate);
  // The screen starts afresh each time it is shown.
  connect(&ui_, &UIState::screenChanged, this, [this] {
    if (ui_.screen() == Screen::Results) {
      // Set before resetViewState, whose syncList already lists the rows by this filter.
      filter_ = QStringLiteral("all");
      resetViewState();
    }
  });
  // Comes last because it runs every sync, and these reach widgets from all the parts made above.
  retranslate();
}

QHBoxLayout* ResultsView::createHeader() {
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = plainLabel({}, theme::font(22, QFont::DemiBold), theme::text(), this);
  header->addWidget(title_);
  header->addStretch(1);
  recorders_ = new QComboBox(this);
  recorders_->setFixedWidth(160);
  // activated, not currentIndexChanged: only the user's choice is sent.
  connect(recorders_, &QComboBox::activated, this, [this](int index) {
    core_.setCurrentRecorder(index);
    core_.refresh();
  });
  header->addWidget(recorders_);
  const auto click = [this] { core_.player().click(); };
  autoAll_ = new AppButton({}, false, false, click, this);
  connect(autoAll_, &QAbstractButton::clicked, this, [this] {
    core_.stopPlayback();
    core_.autoAll();
    core_.refresh();
  });
  header->addWidget(autoAll_);
  save_ = new AppButton({}, false, false, click, this);
  connect(save_, &QAbstractButton::clicked, this, [this] { saveSession(core_, ui_); });
  header->addWidget(save_);
  new_ = new AppButton({}, false, false, click, this);
  connect(new_, &QAbstractButton::clicked, this, [this] {
    // Closes the expanded row before the name sheet is asked for; the pins and the filter stay.
    selected_ = -1;
    syncList();
    ui_.setNameSheet(NameSheetMode::New);
  });
  header->addWidget(new_);
  return header;
}

QWidget* ResultsView::createResultsBlock() {
  results_ = new QWidget(this);
  auto* body = new QVBoxLayout(results_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  chipRow_ = new QHBoxLayout;
  chipRow_->setSpacing(8);
  // The stretch stays behind the chips: syncList inserts each new chip at the index of its place
  // in chips_, which is always in front of it.
  chipRow_->addStretch(1);
  body->addLayout(chipRow_);
  hint_ = plainLabel({}, theme::font(11), theme::textDim(), results_);
  hint_->setWordWrap(true);
  body->addWidget(hint_);
  list_ = new ResultList(core_, results_);
  list_->onToggle = [this](int64_t index) { toggleRow(index); };
  // Pins without a new listing. The pin counts from the next syncList on, so a row whose category
  // changes through an edit does not vanish from under the user.
  list_->onTouch = [this](int64_t index) { pinned_.insert(index); };
  body->addWidget(list_, 1);
  return results_;
}

QWidget* ResultsView::createEmptyBlock() {
  empty_ = new CentredColumn(kEmptyWidth, this);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(6);
  emptyColumn->addStretch(1);
  // syncSnapshot addresses these lines by index: 0 is the progress text or the invitation, 1 the
  // time, 2 the percentage.
  for (int i = 0; i < 3; ++i) {
    // The full width of the column, so a wrapped line gets the height its width needs.
    auto* line = plainLabel({}, theme::font(13), theme::textDim(), empty_);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    emptyColumn->addWidget(line);
    emptyLines_.push_back(line);
  }
  emptyColumn->addStretch(1);
  return empty_;
}

QWidget* ResultsView::createWarningsArea() {
  warnings_ = new QScrollArea(this);
  warnings_->setFrameShape(QFrame::NoFrame);
  warnings_->setWidgetResizable(true);
  warnings_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* warningContent = new QWidget;
  warningLines_ = new QVBoxLayout(warningContent);
  warningLines_->setContentsMargins(0, 0, 0, 0);
  warningLines_->setSpacing(2);
  // This stretch must remain the last item: syncSnapshot clears the warnings down to one item and
  // inserts new ones before it.
  warningLines_->addStretch(1);
  warnings_->setWidget(warningContent);
  return warnings_;
}

void ResultsView::setExportBar(QWidget* bar) {
  exportLayout_->addWidget(bar);
  // The slot is shown only once its layout holds something, so its visibility has to be worked out
  // again here.
  syncSnapshot();
}

std::vector<FilterChip*> ResultsView::chips() const {
  std::vector<FilterChip*> shown;
  // isHidden tells whether the chip itself was hidden, so the answer is right even while the whole
  // screen is not on show; isVisible would be false then.
  for (FilterChip* chip : chips_)
    if (!chip->isHidden()) shown.push_back(chip);
  return shown;
}

FilterChip* ResultsView::chip(const QString& key) const {
  for (FilterChip* chip : chips())
    if (chip->key() == key) return chip;
  return nullptr;
}

QStringList ResultsView::emptyLines() const {
  QStringList lines;
  for (QLabel* line : emptyLines_)
    if (!line->isHidden()) lines << line->text();
  return lines;
}

void ResultsView::retranslate() {
  title_->setText(core_.t(QStringLiteral("results")));
  autoAll_->setText(core_.t(QStringLiteral("auto_all")));
  autoAll_->setToolTip(plainTooltip(core_.t(QStringLiteral("auto_all_tip"))));
  save_->setText(core_.t(QStringLiteral("session_save")));
  new_->setText(core_.t(QStringLiteral("session_new")));
  // Reaches the chips too, since syncSnapshot ends in syncList, which fetches their labels anew.
  syncSnapshot();
  syncStatus();
}

void ResultsView::resetViewState() {
  selected_ = -1;
  pinned_.clear();
  syncList();
}

void ResultsView::syncSnapshot() {
  const Snapshot& snap = core_.snap();
  // Selection and pins are row indexes, which belong to one recorder's rows in one state; after a
  // change they could point at other clips. The filter is kept.
  if (snap.state != lastState_ || snap.currentRecorder != lastRecorder_) {
    lastState_ = snap.state;
    lastRecorder_ = snap.currentRecorder;
    selected_ = -1;
    pinned_.clear();
  }

  const bool picker = snap.recorders.size() >= 2;
  recorders_->setVisible(picker);
  if (picker) {
    // Filling the list and setting the index would otherwise send the combo box's change signals.
    const QSignalBlocker quiet(recorders_);
    QStringList items;
    for (int i = 0; i < recorders_->count(); ++i) items << recorders_->itemText(i);
    // Refilled only when the names differ, so that an ordinary snapshot leaves the entries alone.
    if (items != snap.recorders) {
      recorders_->clear();
      recorders_->addItems(snap.recorders);
    }
    recorders_->setCurrentIndex(static_cast<int>(snap.currentRecorder));
  }
  save_->setEnabled(snap.hasResult);

  results_->setVisible(snap.hasResult);
  empty_->setVisible(!snap.hasResult);
  if (snap.busy) {
    emptyLines_[0]->setText(snap.progressText);
    emptyLines_[1]->setText(snap.timeText);
    emptyLines_[2]->setText(percentText(snap.progress));
  } else {
    emptyLines_[0]->setText(core_.t(QStringLiteral("no_results")));
  }
  emptyLines_[1]->setVisible(snap.busy);
  emptyLines_[2]->setVisible(snap.busy);

  hint_->setVisible(snap.state != kStateImported);
  hint_->setText(core_.t(snap.camerasOnly ? QStringLiteral("position_hint_cams") : QStringLiteral("position_hint")));

  // Warnings: one line each, the box as tall as they need up to its maximum.
  if (snap.warnings != lastWarnings_) {
    lastWarnings_ = snap.warnings;
    while (warningLines_->count() > 1) delete warningLines_->takeAt(0)->widget();
    for (const QString& warning : snap.warnings) {
      auto* line = plainLabel(QStringLiteral("\u26A0 ") + warning, theme::font(12), theme::warn(), warnings_->widget());
      line->setWordWrap(true);
      // Inserting just before the stretch keeps the warnings in the order of the snapshot.
      warningLines_->insertWidget(warningLines_->count() - 1, line);
    }
  }
  warnings_->setVisible(!snap.warnings.isEmpty());
  // Three warnings give 54 pixels; six would need 108 and are held at 96. A warning that wraps
  // needs more than its 18 pixels, and the rest is reached by scrolling.
  warnings_->setFixedHeight(std::min(kWarningLine * static_cast<int>(snap.warnings.size()), kWarningsMax));

  exportSlot_->setVisible(snap.hasResult && exportLayout_->count() > 0);
  syncList();
}

void ResultsView::syncList() {
  const Snapshot& snap = core_.snap();
  bool edited = false;
  // Looks at all rows, not just the listed ones, so the button does not depend on the filter.
  for (const Row& row : core_.rows()) edited = edited || row.edited;
  autoAll_->setVisible(edited && snap.state == kStateDone);

  const std::vector<FilterChipSpec> specs = filterChips(core_);
  // Chips are reused and never deleted. Their number only grows to the most ever needed, and those
  // left over are hidden.
  while (chips_.size() < specs.size()) {
    auto* chip = new FilterChip(results_);
    // The key is read at the click, not captured, because a chip can change its role: without
    // "review" the third chip carries "none", with it the fourth does.
    connect(chip, &QAbstractButton::clicked, this, [this, chip] { setFilter(chip->key()); });
    chipRow_->insertWidget(static_cast<int>(chips_.size()), chip);
    chips_.push_back(chip);
  }
  for (size_t i = 0; i < chips_.size(); ++i) {
    chips_[i]->setVisible(i < specs.size());
    if (i < specs.size()) chips_[i]->setLook(specs[i].key, specs[i].label, specs[i].colour, specs[i].key == filter_);
  }
  list_->setRows(listedRows(core_.rows(), filter_, pinned_), selected_, snap.state == kStateDone);
}

void ResultsView::syncStatus() {
  const QString& status = core_.status();
  status_->setVisible(!status.isEmpty());
  // The line shows a shortened status; the tooltip below is given the whole text.
  status_->setText(firstLine(status));
  status_->setColour(core_.statusOk() ? theme::textDim() : theme::error());
  status_->setToolTip(status.isEmpty() ? QString() : plainTooltip(status));
  const QString note = core_.statusNote();
  statusNote_->setVisible(!note.isEmpty());
  statusNote_->setText(note);
}

void ResultsView::setFilter(const QString& key) {
  // Pressing the chip already chosen keeps the pinned rows; a different filter starts without
  // them.
  if (key != filter_) pinned_.clear();
  filter_ = key;
  syncList();
}

void ResultsView::toggleRow(int64_t index) {
  // At most one row is expanded: opening row 7 while 3 is open closes 3, and toggling 7 again
  // leaves -1, meaning none.
  selected_ = selected_ == index ? -1 : index;
  // Pinned on closing as well, so the row stays listed until the pins are cleared.
  pinned_.insert(index);
  syncList();
}

}  // namespace qvl::shell
