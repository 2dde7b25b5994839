/*
 * Builds the settings page once and then keeps it in step with the core. The helpers that make the
 * controls also list them in texts_, buttons_, checks_ and choiceGroups_, and retranslate and
 * showSettings walk those lists, so a change of language or settings needs no rebuilding. A user's
 * action goes the other way, through core_.setSetting, and the controls are redrawn when the core
 * signals settingsChanged. Messages share one status that shows on one of five lines, while the
 * update check has a line and state of its own. visit_ ties late answers to the visit that asked
 * for them.
 */
#include "settings_view.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>

#include "app_button.h"
#include "card.h"
#include "core/core.h"
#include "core/frame_rates.h"
#include "elided_label.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {

namespace {

// The scrolled page. A scroll area takes a page whose layout wraps text at no narrower than the
// page's preferred width, and a long path or message prefers a wide page: the page prefers the
// narrowest width it can take, so it fits the window unless even that is wider.
class Page : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {minimumSizeHint().width(), QWidget::sizeHint().height()}; }
};

}  // namespace

SettingsView::SettingsView(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  QWidget* page = createScrolledPage();
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(10);

  QLabel* title = text(QStringLiteral("settings"), 22, theme::text(), page);
  title->setFont(theme::font(22, QFont::DemiBold));
  title->setContentsMargins(0, 0, 0, 6);
  column->addWidget(title);

  column->addWidget(section(QStringLiteral("set_interface")));
  column->addWidget(createInterfaceCard());
  column->addWidget(section(QStringLiteral("set_work")));
  column->addWidget(createWorkCard());
  column->addWidget(section(QStringLiteral("set_updates")));
  column->addWidget(createUpdatesCard());
  column->addWidget(section(QStringLiteral("set_results")));
  column->addWidget(createResultsCard());
  column->addWidget(section(QStringLiteral("sec_session")));
  column->addWidget(createSessionCard());

  column->addStretch(1);

  connect(&core_, &Core::textsChanged, this, &SettingsView::retranslate);
  connect(&core_, &Core::settingsChanged, this, &SettingsView::showSettings);
  // Remembered before retranslate runs, because showSettings writes the name field only when the
  // setting differs from lastExportName_.
  lastExportName_ = core_.settings().exportName;
  exportName_->setText(lastExportName_);
  // Stays after all the cards: it and showSettings use the controls through member pointers
  // without null checks, so a control read there has to be created above this call.
  retranslate();
}

QWidget* SettingsView::createScrolledPage() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // With the bar's room always taken, a page that grows taller, as when a message appears, does
  // not narrow the viewport that fitLabels measures.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll_);
  auto* page = new Page(scroll_);
  page->setAutoFillBackground(false);
  scroll_->setWidget(page);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->viewport()->installEventFilter(this);
  return page;
}

QWidget* SettingsView::createInterfaceCard() {
  return card({row(QStringLiteral("set_language"),
                   [this](QWidget* parent, QHBoxLayout* line) {
                     // The titles are not keys here: each language is named in itself, so its
                     // button reads the same whichever language is shown.
                     choices(line, parent, &AppSettings::language,
                             {{QStringLiteral("Русский"), QStringLiteral("ru")},
                              {QStringLiteral("English"), QStringLiteral("en")}},
                             false);
                   }),
               row(QStringLiteral("set_sound"), std::bind_front(&SettingsView::addSoundChecks, this))});
}

void SettingsView::addSoundChecks(QWidget* parent, QHBoxLayout* line) {
  auto* checks = new QVBoxLayout;
  checks->setSpacing(8);
  checks->addWidget(check(QStringLiteral("sound_on_finish"), &AppSettings::soundOnFinish));
  checks->addWidget(check(QStringLiteral("set_sound_click"), &AppSettings::soundOnClick));
  checks->addWidget(check(QStringLiteral("set_notify"), &AppSettings::notifyOnFinish));
  line->addLayout(checks);
  line->addStretch(1);
  soundLine_ = messageLine(parent);
  soundLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(soundLine_);
  line->addWidget(button(QStringLiteral("set_try"), [this] { playSample(); }));
}

QWidget* SettingsView::createWorkCard() {
  return card({row(QStringLiteral("set_threads"), std::bind_front(&SettingsView::addThreadsSlider, this)),
               row(QStringLiteral("set_cache"), std::bind_front(&SettingsView::addCacheInfo, this))});
}

// Makes the slider without a range or a value; showSettings sets both from the settings. The value
// 0 stands for the automatic number of threads, which is why the text beside the slider is a label
// of its own and not just the slider's number.
void SettingsView::addThreadsSlider(QWidget* parent, QHBoxLayout* line) {
  threads_ = new QSlider(Qt::Horizontal, parent);
  threads_->setFixedWidth(260);
  threads_->setSingleStep(1);
  threads_->setPageStep(1);
  // valueChanged also fires when code moves the slider, so code that sets its range or value has
  // to block its signals, or the shown value would be written back as a user's choice.
  connect(threads_, &QSlider::valueChanged, this, [this](int value) {
    core_.setSetting(&AppSettings::threads, value);  // whole steps: already the nearest whole number
  });
  line->addWidget(threads_);
  threadsText_ = plainLabel({}, theme::font(13), theme::text(), parent);
  line->addWidget(threadsText_);
  line->addStretch(1);
}

void SettingsView::addCacheInfo(QWidget* parent, QHBoxLayout* line) {
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  cacheSize_ = plainLabel({}, theme::font(13), theme::text(), parent);
  cacheDir_ = new ElidedLabel(1, parent);
  cacheDir_->setFont(theme::font(11));
  cacheDir_->setColour(theme::textDim());
  texts->addWidget(cacheSize_);
  texts->addWidget(cacheDir_);
  texts->addWidget(text(QStringLiteral("set_cache_hint"), 11, theme::textDim(), parent, true));
  cacheLine_ = messageLine(parent);
  texts->addWidget(cacheLine_);
  // The stretch of 1 gives the texts all the spare width, so the button keeps its own size and the
  // folder's path is cut only when the row is really too narrow.
  line->addLayout(texts, 1);
  line->addWidget(button(QStringLiteral("set_cache_clear"), [this] { clearCache(); }));
}

QWidget* SettingsView::createUpdatesCard() {
  return card({row(QStringLiteral("set_updates"), [this](QWidget* parent, QHBoxLayout* line) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(text(QStringLiteral("set_updates_note"), 13, theme::text(), parent, true));
    // Kept out of statusLines(): the answer to a check can stay in view while a message from
    // another card comes and goes.
    updateLine_ = messageLine(parent);
    texts->addWidget(updateLine_);
    line->addLayout(texts, 1);
    line->addWidget(button(QStringLiteral("upd_check"), [this] { checkForUpdates(); }));
  })});
}

QWidget* SettingsView::createResultsCard() {
  return card({row(QStringLiteral("set_position_format"),
                   [this](QWidget* parent, QHBoxLayout* line) {
                     choices(line, parent, &AppSettings::positionFormat,
                             {{QStringLiteral("set_pos_time"), QStringLiteral("time")},
                              {QStringLiteral("set_pos_timecode"), QStringLiteral("timecode")},
                              {QStringLiteral("set_pos_seconds"), QStringLiteral("seconds")}},
                             true);
                   }),
               row(QStringLiteral("set_default_fps"), std::bind_front(&SettingsView::addFrameRates, this)),
               row(QStringLiteral("set_export_folder"), std::bind_front(&SettingsView::addExportFolder, this)),
               row(QStringLiteral("set_export_name"), std::bind_front(&SettingsView::addExportName, this)),
               row(QStringLiteral("set_open_after"),
                   [this](QWidget* parent, QHBoxLayout* line) {
                     // Only titles that begin with "set_" are looked up as keys, so the first
                     // button is translated and the program names are shown as written.
                     choices(line, parent, &AppSettings::openAfterExport,
                             {{QStringLiteral("set_open_none"), QStringLiteral("none")},
                              {QStringLiteral("Final Cut Pro"), QStringLiteral("fcp")},
                              {QStringLiteral("Premiere Pro"), QStringLiteral("premiere")},
                              {QStringLiteral("DaVinci Resolve"), QStringLiteral("resolve")}},
                             true);
                   }),
               row({}, [this](QWidget*, QHBoxLayout* line) {
                 line->addWidget(check(QStringLiteral("set_park"), &AppSettings::parkUnsynced));
                 line->addStretch(1);
               })});
}

void SettingsView::addFrameRates(QWidget* parent, QHBoxLayout* line) {
  fps_ = new QComboBox(parent);
  fps_->setFixedWidth(100);
  // Items go in in the order of kFrameRates and nothing else is added, so a combo index is also an
  // index into that array. An extra entry such as a heading would shift every rate chosen below.
  for (double rate : kFrameRates) fps_->addItem(settingsRateText(rate));
  // activated comes only from the user's choice, so setting the index from showSettings stores
  // nothing. That matters for a rate that is not in the list, where the box shows the nearest one
  // and the setting keeps its exact value.
  connect(fps_, &QComboBox::activated, this,
          [this](int i) { core_.setSetting(&AppSettings::defaultFps, kFrameRates[static_cast<size_t>(i)]); });
  line->addWidget(fps_);
  line->addStretch(1);
}

void SettingsView::addExportFolder(QWidget* parent, QHBoxLayout* line) {
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  exportFolder_ = new ElidedLabel(1, parent);
  exportFolder_->setFont(theme::font(13));
  texts->addWidget(exportFolder_);
  folderLine_ = messageLine(parent);
  texts->addWidget(folderLine_);
  line->addLayout(texts, 1);
  line->addWidget(button(QStringLiteral("set_choose"), [this] { chooseExportFolder(); }));
  // An empty string is the setting for "no folder": showSettings then shows the set_export_ask
  // text, dimmed, and disables this button.
  clearFolder_ = button(QStringLiteral("clear"), [this] { core_.setSetting(&AppSettings::exportFolder, QString()); });
  line->addWidget(clearFolder_);
}

void SettingsView::addExportName(QWidget* parent, QHBoxLayout* line) {
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  exportName_ = new QLineEdit(parent);
  exportName_->setMaximumWidth(kExportNameWidth);
  // The name is stored on Enter, not on each key, so the text in the field can differ from the
  // setting. showSettings leaves such text alone, and the next showEvent puts the stored name
  // back.
  connect(exportName_, &QLineEdit::returnPressed, this,
          [this] { core_.setSetting(&AppSettings::exportName, exportName_->text()); });
  // The field grows to its full width before the space after it does.
  auto* field = new QHBoxLayout;
  field->addWidget(exportName_, 1);
  field->addStretch(0);
  texts->addLayout(field);
  texts->addWidget(text(QStringLiteral("set_export_name_hint"), 11, theme::textDim(), parent, true));
  line->addLayout(texts, 1);
}

QWidget* SettingsView::createSessionCard() {
  return card({row(QStringLiteral("set_autosave"),
                   [this](QWidget* parent, QHBoxLayout* line) {
                     auto* texts = new QVBoxLayout;
                     texts->setSpacing(4);
                     texts->addWidget(check(QStringLiteral("set_autosave_on"), &AppSettings::autoSave));
                     texts->addWidget(text(QStringLiteral("set_autosave_hint"), 11, theme::textDim(), parent, true));
                     line->addLayout(texts, 1);
                   }),
               row(QStringLiteral("set_logs"),
                   [this](QWidget* parent, QHBoxLayout* line) {
                     auto* texts = new QVBoxLayout;
                     texts->setSpacing(4);
                     logDir_ = new ElidedLabel(1, parent);
                     logDir_->setFont(theme::font(11));
                     logDir_->setColour(theme::textDim());
                     texts->addWidget(logDir_);
                     logsLine_ = messageLine(parent);
                     texts->addWidget(logsLine_);
                     line->addLayout(texts, 1);
                     line->addWidget(button(QStringLiteral("set_logs_show"), [this] { showLogFolder(); }));
                   }),
               row({}, [this](QWidget* parent, QHBoxLayout* line) {
                 line->addWidget(button(QStringLiteral("set_reset"), [this] { resetAll(); }));
                 resetLine_ = messageLine(parent);
                 line->addWidget(resetLine_, 1);
                 line->addStretch(0);  // takes the room while the message is hidden, none beside it
               })});
}

// Returns an empty label and lists it with its key; the words arrive with the next retranslate. A
// label made after the constructor would stay blank until then. An empty key gives a label that
// stays empty.
QLabel* SettingsView::text(const QString& key, int size, const QColor& colour, QWidget* parent, bool wrap) {
  QLabel* label = plainLabel({}, theme::font(size), colour, parent);
  label->setWordWrap(wrap);
  texts_.push_back({label, key});
  return label;
}

// The line starts hidden, so it takes no room in its layout until it has a message. To be driven
// by setStatus, a new line must also be added to statusLines().
ElidedLabel* SettingsView::messageLine(QWidget* parent) {
  // A message may hold a long path: it breaks anywhere rather than widen the page.
  auto* line = new ElidedLabel(3, parent);
  line->setFont(theme::font(12));
  line->setColour(theme::textDim());
  line->hide();
  return line;
}

// The header has no parent at first; adding it to the page's column gives it one. The same holds
// for the cards and their rows, so each of these widgets has to end up in a layout.
QWidget* SettingsView::section(const QString& key) {
  QLabel* header = text(key, 13, theme::textDim(), nullptr);
  // Replaces the regular weight that text() has just set.
  header->setFont(theme::font(13, QFont::DemiBold));
  header->setContentsMargins(0, 8, 0, 0);
  return header;
}

QWidget* SettingsView::card(const std::vector<QWidget*>& rows) {
  auto* frame = new Card;
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QWidget* r : rows) column->addWidget(r);
  return frame;
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLabels();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  // The viewport takes its new width only after the screen's own resize: fit to that width.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitLabels();
  return QWidget::eventFilter(watched, event);
}

// Narrows the label column of all rows together, so that the page fits the viewport as long as
// labels of 150 or more allow it. It is called again after whatever can change either width: a
// resize of the screen or the viewport, and new texts.
void SettingsView::fitLabels() {
  constexpr int kFullWidth = 230;
  constexpr int kNarrowest = 150;
  // The width the page would need with full labels, whatever they have now, so repeated calls
  // agree. With labels at 230, a page minimum of 700 and a viewport of 660, the labels become 190.
  // The page's minimum is then 660, needed is again 660 + 40 = 700, and the result is 190 once
  // more.
  const int needed = scroll_->widget()->minimumSizeHint().width() + (kFullWidth - labelWidth_);
  // A viewport of 600 in that example would ask for 130, and the clamp stops at 150; a viewport
  // wider than needed stops at 230.
  const int width = std::clamp(kFullWidth - (needed - scroll_->viewport()->width()), kNarrowest, kFullWidth);
  // Setting a fixed width makes the layout work again and may resize the viewport's page, so an
  // unchanged width ends here.
  if (width == labelWidth_) return;
  labelWidth_ = width;
  for (QLabel* label : rowLabels_) label->setFixedWidth(width);
}

QWidget* SettingsView::row(const QString& key, const std::function<void(QWidget*, QHBoxLayout*)>& content) {
  auto* widget = new QWidget;
  auto* line = new QHBoxLayout(widget);
  line->setContentsMargins(16, 10, 16, 10);
  line->setSpacing(10);
  QLabel* label = text(key, 13, theme::text(), widget);
  // Uses the current column width and not the full one, so a row built after a fit still lines up
  // with the others.
  label->setFixedWidth(labelWidth_);
  label->setWordWrap(true);  // a label longer than its column, in any language, takes a second line
  rowLabels_.push_back(label);
  line->addWidget(label);
  // Runs at once, not later, so the controls that the content stores in members exist when row
  // returns. The label is already in the line, which puts the content to its right.
  content(widget, line);
  return widget;
}

// The member pointer serves both directions: a click writes through it here, and showSettings
// reads through it to set the tick.
QCheckBox* SettingsView::check(const QString& key, bool AppSettings::*setting) {
  auto* box = new QCheckBox;
  box->setFont(theme::font(13));
  // clicked: only the user's own ticks, never the re-read of the settings.
  connect(box, &QCheckBox::clicked, this, [this, setting](bool on) {
    core_.player().click();  // decided before the change, so unticking the click setting still clicks
    core_.setSetting(setting, on);
    // Ticking the finish sound lets the user hear it; unticking it plays no sample.
    if (setting == &AppSettings::soundOnFinish && on) playSample();
  });
  checks_.emplace_back(box, setting);
  // checks_ pairs the box with its setting and has no place for the key, so the key travels on the
  // box and retranslate reads it from there.
  box->setProperty("textKey", key);
  return box;
}

// The text is empty until retranslate looks up the key, so a button needs its place in buttons_ to
// get any words at all.
AppButton* SettingsView::button(const QString& key, std::function<void()> action) {
  auto* b = new AppButton(QString(), false, false, [this] { core_.player().click(); });
  connect(b, &QAbstractButton::clicked, this, std::move(action));
  buttons_.emplace_back(b, key);
  return b;
}

// The buttons hold no choice of their own: a click only stores the value, and showSettings then
// marks the button whose value equals the setting. A stored value that matches no button leaves
// the group without a mark.
void SettingsView::choices(QHBoxLayout* line, QWidget* parent, QString AppSettings::*setting,
                           const std::vector<std::pair<QString, QString>>& items, bool keys) {
  ChoiceGroup group;
  group.setting = setting;
  for (const auto& [title, value] : items) {
    auto* b = new AppButton(
        title, false, false, [this] { core_.player().click(); }, parent);
    // The value is copied into the handler because items is a temporary list that is gone once the
    // row has been built.
    connect(b, &QAbstractButton::clicked, this, [this, setting, value = value] { core_.setSetting(setting, value); });
    if (keys && title.startsWith(QLatin1String("set_"))) buttons_.emplace_back(b, title);
    group.choices.push_back({b, value});
    line->addWidget(b);
  }
  line->addStretch(1);
  choiceGroups_.push_back(std::move(group));
}

// Looks up every text again in the core's current language. Texts that hold values, such as the
// cache size, are not in the lists, so showSettings has to follow.
void SettingsView::retranslate() {
  for (const auto& [label, key] : texts_) label->setText(key.isEmpty() ? QString() : core_.t(key));
  for (const auto& [b, key] : buttons_) b->setText(core_.t(key));
  for (const auto& [box, setting] : checks_) box->setText(core_.t(box->property("textKey").toString()));
  // The kept wording is run again, which puts the message on screen into the new language on the
  // line where it already stands. With no message this just hides the lines again.
  setStatus(statusWording_, statusAt_);
  retranslateUpdateText();
  showSettings();
  // Comes last, because the page's minimum width depends on the texts that were just set.
  fitLabels();
}

// Copies the core's settings into the controls and may run at any time, also while the user is
// typing or a message is shown. It must not store anything itself, since it is the answer to
// settingsChanged.
void SettingsView::showSettings() {
  const AppSettings& s = core_.settings();
  for (const auto& [box, setting] : checks_) {
    const QSignalBlocker block(box);
    box->setChecked(s.*setting);
  }
  for (const ChoiceGroup& group : choiceGroups_) {
    const QString& current = s.*group.setting;
    for (const Choice& choice : group.choices) choice.button->setLook(choice.value == current, false);
  }
  {
    // Stands before setRange as well as setValue: a smaller range can move the value by itself,
    // and that would be stored as a choice.
    const QSignalBlocker block(threads_);
    // The slider keeps at least two positions: a maxThreads of 0 or 1 gives 0 to 1, and 8 gives 0
    // to 8.
    threads_->setRange(0, s.maxThreads < 2 ? 1 : static_cast<int>(s.maxThreads));
    threads_->setValue(static_cast<int>(s.threads));
  }
  threadsText_->setText(s.threads != 0 ? QString::number(s.threads)
                                       : core_.t(QStringLiteral("set_threads_auto"), {QString::number(s.autoThreads)}));
  cacheSize_->setText(
      core_.t(QStringLiteral("set_cache_size"), {core_.byteCountText(s.cacheBytes), core_.filesText(s.cacheFiles)}));
  cacheDir_->setText(s.cacheDir);
  {
    const QSignalBlocker block(fps_);
    fps_->setCurrentIndex(static_cast<int>(nearestFrameRateIndex(s.defaultFps)));
  }
  const bool hasFolder = !s.exportFolder.isEmpty();
  exportFolder_->setText(hasFolder ? s.exportFolder : core_.t(QStringLiteral("set_export_ask")));
  exportFolder_->setColour(hasFolder ? theme::text() : theme::textDim());
  clearFolder_->setEnabled(hasFolder);
  // Only a name that has changed in the settings replaces the field's text. Without this test,
  // ticking a box elsewhere on the page would wipe a name typed but not yet entered.
  if (s.exportName != lastExportName_) {
    lastExportName_ = s.exportName;
    exportName_->setText(s.exportName);
  }
  logDir_->setText(s.logDir);
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back, not the screen being chosen
  // Each choice of the screen starts it afresh: the last visit's messages and a check still
  // under way belong to that visit.
  setStatus({});
  // Answers still on their way carry the old number and are dropped when they arrive.
  ++visit_;
  setUpdateText({});
  // Without this, the next change of language would bring back the text cleared above.
  updateState_ = UpdateState::None;
  core_.reloadSettings();
  // Here the field is filled without the comparison in showSettings, so a name left unentered on
  // the last visit gives way to the stored one.
  lastExportName_ = core_.settings().exportName;
  exportName_->setText(lastExportName_);
}

// Keeps the wording as a function, not just its result, so that retranslate can ask for it again.
// An empty function clears the message and hides all the lines. A new message replaces the one
// before it, also when that one stood on another card.
void SettingsView::setStatus(std::function<QString()> wording, ElidedLabel* line) {
  statusWording_ = std::move(wording);
  statusAt_ = line;
  status_ = statusWording_ ? statusWording_() : QString();
  for (ElidedLabel* each : statusLines()) {
    each->setText(each == line ? status_ : QString());
    each->setVisible(each == line && !status_.isEmpty());
  }
}

std::array<ElidedLabel*, 5> SettingsView::statusLines() const {
  return {soundLine_, cacheLine_, folderLine_, logsLine_, resetLine_};
}

// isHidden tells whether the line itself was hidden, so this also finds the message while the
// whole screen is out of view, when isVisible would be false for every line.
ElidedLabel* SettingsView::statusLine() const {
  for (ElidedLabel* each : statusLines())
    if (!each->isHidden()) return each;
  return nullptr;
}

void SettingsView::setUpdateText(const QString& text) {
  updateText_ = text;
  updateLine_->setText(text);
  updateLine_->setVisible(!text.isEmpty());
}

void SettingsView::clearCache() {
  const int64_t freed = core_.clearCache();
  // The freed bytes are kept as a number, so the size is worded again along with the sentence when
  // the language changes.
  setStatus([this, freed] { return core_.t(QStringLiteral("cache_cleared"), {core_.byteCountText(freed)}); },
            cacheLine_);
  // The size shown on the card comes from the settings, so they are read again once the cache has
  // been cleared.
  core_.reloadSettings();
}

void SettingsView::chooseExportFolder() {
  FilePanel panel;
  panel.title = core_.t(QStringLiteral("set_export_folder"));
  panel.startFolder = core_.lastFolder(QStringLiteral("export")).value_or(QString());
  const std::optional<QString> folder = core_.choosePath(&Platform::chooseFolder, panel, QStringLiteral("export"));
  // A cancelled panel leaves the setting and any message on show as they were.
  if (!folder) return;
  core_.setSetting(&AppSettings::exportFolder, *folder);
  setStatus([this, path = *folder] { return core_.t(QStringLiteral("folder_chosen"), {path}); }, folderLine_);
}

// The language is itself a setting, so the texts are loaded again along with the settings. The
// message is set last, when its words can already come from the reloaded texts.
void SettingsView::resetAll() {
  core_.resetSettings();
  core_.reloadTexts();
  core_.reloadSettings();
  core_.refresh();
  setStatus([this] { return core_.t(QStringLiteral("set_reset_done")); }, resetLine_);
}

void SettingsView::checkForUpdates() {
  // State and text are set before the call, so an answer that came back within it would not be
  // overwritten by the working text.
  updateState_ = UpdateState::Working;
  setUpdateText(core_.t(QStringLiteral("upd_working")));
  QPointer<SettingsView> self(this);
  core_.checkUpdates(true, [self, visit = visit_](const QString& message) {
    // The pointer is tested first, since the view may be gone by the time the answer comes; a view
    // that lives on may already be on a later visit.
    if (!self || self->visit_ != visit) return;
    self->updateState_ = UpdateState::Answered;
    self->setUpdateText(message);
  });
}

// The answer is taken from the core again rather than from updateText_, which still holds the
// words of the former language. In state None there is nothing to renew.
void SettingsView::retranslateUpdateText() {
  if (updateState_ == UpdateState::Working) setUpdateText(core_.t(QStringLiteral("upd_working")));
  if (updateState_ == UpdateState::Answered) setUpdateText(core_.updateMessage());
}

void SettingsView::playSample() {
  // Only a failure is reported; a sample that plays leaves the current message in place.
  if (!core_.playSample()) setStatus([this] { return core_.t(QStringLiteral("m_no_sound_device")); }, soundLine_);
}

void SettingsView::showLogFolder() {
  const QString folder = core_.settings().logDir;
  // The file manager may answer later, once the screen has been left or left and chosen again.
  QPointer<SettingsView> self(this);
  core_.showInFileManager(folder, [self, visit = visit_, folder] {
    if (!self || self->visit_ != visit) return;
    // The wording outlives this callback inside setStatus, so it holds the core and its own copy
    // of the folder. The message goes on naming the folder that was asked for, even if the
    // settings change.
    self->setStatus([&core = self->core_, folder] { return core.t(QStringLiteral("m_show_failed"), {folder}); },
                    self->logsLine_);
  });
}

}  // namespace qvl::shell
