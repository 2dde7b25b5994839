/*
 * Builds a row of controls over the core and keeps them showing its texts, snapshot and settings.
 * Data comes in through three core signals, each tied to one method that rewrites the widgets;
 * user choices go out as direct calls on the core. The export group is a single widget that moves
 * between two lines as the width or the texts change. Saving a report and exporting both take the
 * same path: fill a file panel, ask for a path, stop if there is none, then let the core write.
 */
#include "export_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "core/frame_rates.h"
#include "plain_label.h"
#include "screen_texts.h"
#include "theme.h"

namespace qvl::shell {

// Both line layouts and every child must exist before the three calls at the end, since these read
// them all and may already move the export group. The calls are made by hand because the signals
// tell only of later changes.
ExportBar::ExportBar(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  auto* rows = new QVBoxLayout(this);
  // No spacing here: the gap above the second line is a margin that placeExports sets only while
  // that line is in use.
  rows->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  rows->addLayout(line);
  secondLine_ = new QHBoxLayout;
  secondLine_->addStretch(1);
  rows->addLayout(secondLine_);
  firstLine_ = line;
  fps_ = plainLabel({}, theme::font(13), theme::textDim(), this);
  line->addWidget(fps_);
  rates_ = new QComboBox(this);
  rates_->setFixedWidth(90);
  // activated: only the user's choice, never the display of a refreshed snapshot.
  connect(rates_, &QComboBox::activated, this, [this](int i) {
    // The item's data holds the rate as a number, while its text is formatted for display, so
    // nothing has to be parsed back.
    core_.setFrameRate(rates_->itemData(i).toDouble());
    core_.refresh();
  });
  line->addWidget(rates_);
  park_ = new QCheckBox(this);
  park_->setFont(theme::font(13));
  // A hidden check box keeps its room, so the items after it do not shift when showSnapshot hides
  // or shows it.
  QSizePolicy keepPlace = park_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  park_->setSizePolicy(keepPlace);
  connect(park_, &QCheckBox::clicked, this, [this](bool on) {
    core_.setParkUnsynced(on);
    core_.refresh();
  });
  line->addWidget(park_);
  line->addStretch(1);

  const auto click = [&core] { core.player().click(); };
  report_ = new AppButton({}, false, false, click, this);
  connect(report_, &QAbstractButton::clicked, this, &ExportBar::saveReport);
  line->addWidget(report_);
  // The divider, label and both buttons share one parent widget, so placeExports can move them
  // with a single remove and add.
  exports_ = new QWidget(this);
  auto* group = new QHBoxLayout(exports_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(10);
  // The divider keeps 6 pt of its own on each side, beyond the spacing of the items it stands
  // between.
  group->addSpacing(6);
  divider_ = new QWidget(exports_);
  divider_->setFixedSize(1, 28);
  divider_->setAutoFillBackground(true);
  QPalette p = divider_->palette();
  p.setColor(QPalette::Window, theme::border());
  divider_->setPalette(p);
  group->addWidget(divider_);
  group->addSpacing(6);
  exportTo_ = plainLabel({}, theme::font(13, QFont::DemiBold), theme::text(), exports_);
  group->addWidget(exportTo_);
  premiere_ = new AppButton({}, false, false, click, exports_);
  connect(premiere_, &QAbstractButton::clicked, this, [this] { exportAs(QStringLiteral("premiere")); });
  group->addWidget(premiere_);
  fcpxml_ = new AppButton({}, true, false, click, exports_);
  connect(fcpxml_, &QAbstractButton::clicked, this, [this] { exportAs(QStringLiteral("fcpxml")); });
  group->addWidget(fcpxml_);
  line->addWidget(exports_);

  connect(&core_, &Core::textsChanged, this, &ExportBar::retranslate);
  connect(&core_, &Core::snapChanged, this, &ExportBar::showSnapshot);
  connect(&core_, &Core::settingsChanged, this, &ExportBar::showSettings);
  retranslate();
  showSnapshot();
  showSettings();
}

void ExportBar::retranslate() {
  fps_->setText(core_.t(QStringLiteral("fps")));
  park_->setText(core_.t(QStringLiteral("park_unsynced")));
  park_->setToolTip(plainTooltip(core_.t(QStringLiteral("park_tip"))));
  report_->setText(core_.t(QStringLiteral("report_csv")));
  report_->setToolTip(plainTooltip(core_.t(QStringLiteral("report_csv_tip"))));
  exportTo_->setText(core_.t(QStringLiteral("export_to")));
  premiere_->setText(core_.t(QStringLiteral("export_premiere")));
  premiere_->setToolTip(plainTooltip(core_.t(QStringLiteral("export_premiere_tip"))));
  fcpxml_->setText(core_.t(QStringLiteral("export_fcpxml")));
  fcpxml_->setToolTip(plainTooltip(core_.t(QStringLiteral("export_fcpxml_tip"))));
  // New texts change the width hints, so the choice between one line and two is made again.
  placeExports();
}

// One line while everything fits the width, else the export buttons on a second line.
int ExportBar::oneLineWidth() const {
  // Works from size hints, not from current geometry, so the result does not depend on which line
  // holds the export group, and placing it cannot flip the answer. One spacing is added per item:
  // hints adding up to 800 with a spacing of 10 give 800 + 5 * 10 = 850, plus the margins.
  int width = 0;
  for (const QWidget* item :
       {static_cast<const QWidget*>(fps_), static_cast<const QWidget*>(rates_), static_cast<const QWidget*>(park_),
        static_cast<const QWidget*>(report_), static_cast<const QWidget*>(exports_)})
    width += item->sizeHint().width() + firstLine_->spacing();
  const QMargins margins = contentsMargins() + layout()->contentsMargins();
  return width + margins.left() + margins.right();
}

// On one line the layout's own minimum includes the export group, which would keep a parent layout
// from ever making the bar narrow enough to wrap. The minimum is therefore the wider of the two
// lines after wrapping, capped by the layout's hint. Without margins, a one-line width of 850 with
// an export group of 400 gives max(450, 400) = 450.
QSize ExportBar::minimumSizeHint() const {
  const QSize hint = QWidget::minimumSizeHint();
  const int secondLine =
      exports_->sizeHint().width() + layout()->contentsMargins().left() + layout()->contentsMargins().right();
  return {std::min(hint.width(), std::max(oneLineWidth() - exports_->sizeHint().width(), secondLine)), hint.height()};
}

void ExportBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeExports();
}

void ExportBar::placeExports() {
  const bool oneLine = oneLineWidth() <= width();
  // The present place is read from the layout itself, so no separate flag can disagree with it.
  // Stopping here when nothing changes also spares a new layout request on each resize.
  if (oneLine == (firstLine_->indexOf(exports_) >= 0)) return;
  (oneLine ? secondLine_ : firstLine_)->removeWidget(exports_);
  (oneLine ? firstLine_ : secondLine_)->addWidget(exports_);
  // The unused second line must have no top margin, or it would leave an empty gap of 8 under the
  // controls.
  secondLine_->setContentsMargins(0, oneLine ? 0 : 8, 0, 0);
  updateGeometry();
}

void ExportBar::showSnapshot() {
  const Snapshot& snap = core_.snap();
  // The list holds the session's own rate when it is not a usual one; no activated signal here.
  const std::vector<double> offered = offeredFrameRates(snap.frameRate);
  QStringList labels;
  for (double rate : offered) labels << exportRateText(rate);
  QStringList shown;
  for (int i = 0; i < rates_->count(); ++i) shown << rates_->itemText(i);
  // The items are rebuilt only when the offered labels differ, so an ordinary refresh leaves the
  // list as it is.
  if (shown != labels) {
    rates_->clear();
    for (double rate : offered) rates_->addItem(exportRateText(rate), rate);
  }
  // The match is made on the formatted text, so a rate that differs from an offered one only
  // beyond the shown digits still finds its entry. Without a match the nearest rate's index is
  // used.
  const qsizetype own = labels.indexOf(exportRateText(snap.frameRate));
  rates_->setCurrentIndex(own >= 0 ? static_cast<int>(own) : static_cast<int>(nearestFrameRateIndex(snap.frameRate)));
  park_->setChecked(snap.parkUnsynced);  // no clicked signal
  park_->setVisible(snap.state == kStateDone);
}

void ExportBar::showSettings() {
  const bool premiere = core_.settings().lastExport == QLatin1String("premiere");
  // Exactly one of the two buttons gets the first flag; any stored value other than "premiere", an
  // empty one included, gives it to FCPXML.
  premiere_->setLook(premiere, false);
  fcpxml_->setLook(!premiere, false);
}

void ExportBar::saveReport() {
  FilePanel panel;
  panel.title = core_.t(QStringLiteral("dlg_save_report"));
  panel.fileName = core_.suggestedExportName(QStringLiteral("csv")).value_or(QStringLiteral("Quorvel.csv"));
  panel.extensions = {QStringLiteral("csv")};
  panel.startFolder = core_.lastFolder(QStringLiteral("report")).value_or(QString());
  const std::optional<QString> file = core_.choosePath(&Platform::chooseSaveFile, panel, QStringLiteral("report"));
  if (!file) return;
  // Told in the status line, in whichever language it is read, and kept in the log as said, as
  // an export's outcome is.
  const std::optional<bool> answer = core_.saveTable(*file);
  if (!answer) return;  // refused during a run, and told so
  const bool written = *answer;
  // The result and the path are captured by value, so the wording can be asked for again after
  // this function has returned.
  const Wording outcome = [&core = core_, written, path = *file] {
    return written ? core.t(QStringLiteral("report_saved")) + QStringLiteral(": ") + path
                   : core.t(QStringLiteral("report_failed"));
  };
  core_.setWordedStatus(outcome, written);
  // The failure wording has no path, so the log line adds it; the success wording already ends
  // with it.
  core_.append(written ? outcome() : outcome() + QStringLiteral(": ") + *file, written);
}

void ExportBar::exportAs(const QString& format) {
  // Any format other than "premiere" gets the FCPXML title and extension, while the string itself
  // goes on to the core unchanged.
  const bool premiere = format == QLatin1String("premiere");
  const QString extension = premiere ? QStringLiteral("xml") : QStringLiteral("fcpxml");
  FilePanel panel;
  panel.title = core_.t(premiere ? QStringLiteral("dlg_export_premiere") : QStringLiteral("dlg_export_fcpxml"));
  panel.fileName = core_.suggestedExportName(extension).value_or(QStringLiteral("Quorvel.") + extension);
  panel.extensions = {extension};
  panel.startFolder = core_.exportFolder();
  // The folder remembered from earlier exports counts only when exportFolder() gives none.
  if (panel.startFolder.isEmpty()) panel.startFolder = core_.lastFolder(QStringLiteral("export")).value_or(QString());
  const std::optional<QString> file = core_.choosePath(&Platform::chooseSaveFile, panel, QStringLiteral("export"));
  if (!file) return;
  const Core::ExportOutcome outcome = core_.exportTo(format, *file);
  core_.reloadSettings();  // the engine records the last export kind
  // The editor is opened only for a file that was written and when the outcome names something to
  // open it with.
  if (outcome.written && outcome.openAfter) core_.openInEditor(*file, *outcome.openAfter);
}

}  // namespace qvl::shell
