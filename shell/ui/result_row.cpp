#include "result_row.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "core/core.h"
#include "elided_label.h"
#include "plain_label.h"
#include "screen_texts.h"
#include "theme.h"

namespace qvl::shell {
namespace {

constexpr int kGap = 4;  // between a candidate's parts

// The category's filled circle.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
  void setColour(const QColor& colour) {
    colour_ = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(rect());
  }

 private:
  QColor colour_;
};

QFont markFont() { return theme::font(9, QFont::DemiBold); }
QFont noteFont() { return theme::font(11); }

constexpr int kSpacing = 10;      // between the main line's items
constexpr int kStripSpacing = 4;  // between the strip's items
constexpr int kMinFile = 160;     // a file name keeps its whole width up to at least this much
constexpr int kLeft = 12, kRight = 8, kEditIndent = 18;

int textWidth(const QString& fileName) {
  return static_cast<int>(std::ceil(QFontMetricsF(theme::font(13)).horizontalAdvance(fileName)));
}

// The file name's narrowest: whole, unless it is long.
int fileMinimum(const QString& fileName) { return std::min(kMinFile, textWidth(fileName)); }

// The room a file name keeps beside a candidate strip before the strip takes a line of its own:
// whole, up to a third of the row's content.
int fileBesideStrip(const QString& fileName, int rowWidth) {
  return std::min(textWidth(fileName), std::max(kMinFile, (rowWidth - kLeft - kRight) / 3));
}

QString candidateFace(int k, const QString& place) {
  return QString::number(k + 1) + QStringLiteral(" \u00B7 ") + place;
}

}  // namespace

CandidateButton::CandidateButton(std::function<void()> click, QWidget* parent)
    : AppButton({}, false, true, std::move(click), parent) {}

void CandidateButton::setCandidate(int k, const QString& place, const CandidateLook& look) {
  k_ = k;
  place_ = place;
  face_ = candidateFace(k, place);
  look_ = look;
  setLook(look.primary, !look.primary);
  setText(face_);
  updateGeometry();
  update();
}

void CandidateButton::setMark(const QString& mark) {
  mark_ = mark;
  updateGeometry();
  update();
}

int CandidateButton::widthFor(int k, const QString& place, const CandidateLook& look, const QString& mark) {
  int width = QFontMetrics(theme::mono()).horizontalAdvance(candidateFace(k, place));
  if (look.autoMark) width += kGap + QFontMetrics(markFont()).horizontalAdvance(mark);
  if (look.playing) width += kGap + QFontMetrics(noteFont()).horizontalAdvance(QStringLiteral("\u266A"));
  return width + 28;
}

QSize CandidateButton::sizeHint() const {
  return {widthFor(k_, place_, look_, mark_), QFontMetrics(theme::mono()).height() + 14};
}

void CandidateButton::paintEvent(QPaintEvent* event) {
  AppButton::paintEvent(event);
  if (!look_.outlined) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
  painter.setPen(QPen(theme::accent(), 1.5));
  painter.drawPath(shape);
}

void CandidateButton::paintLabel(QPainter& painter) {
  const QColor ink = look_.primary ? QColor(Qt::white) : theme::text();
  int x = (width() - (sizeHint().width() - 28)) / 2;
  const auto draw = [&](const QString& text, const QFont& font, const QColor& colour) {
    painter.setFont(font);
    painter.setPen(colour);
    const int w = QFontMetrics(font).horizontalAdvance(text);
    painter.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    x += w + kGap;
  };
  draw(face_, theme::mono(), ink);
  if (look_.autoMark) draw(mark_, markFont(), look_.primary ? QColor::fromRgbF(1, 1, 1, 0.8f) : theme::textDim());
  if (look_.playing) draw(QStringLiteral("\u266A"), noteFont(), ink);
}

ResultRow::ResultRow(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  setAttribute(Qt::WA_Hover);
  // The lines at their full height; while the row opens or closes the row is shorter and cuts
  // them off at its edge.
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(kLeft, kPadding, kRight, kPadding);
  column->setSpacing(0);
  column->addWidget(createMainLine());
  stripRoom_ = new QWidget(body_);
  column->addWidget(stripRoom_);
  column->addWidget(createEditLine());
  column->addStretch(1);

  connect(&core_, &Core::playingChanged, this, [this] {
    if (bound_) apply();
  });
  connect(&core_, &Core::textsChanged, this, [this] {
    if (bound_) apply();
  });
}

QWidget* ResultRow::createMainLine() {
  auto* main = new QWidget(body_);
  main->setFixedHeight(kLineHeight);
  auto* line = new QHBoxLayout(main);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kSpacing);
  addRowLabels(main, line);
  stripSlot_ = new QWidget(main);
  stripSlot_->setFixedHeight(1);
  line->addWidget(stripSlot_);
  // Made after the line it is placed over, so it lies above it.
  createCandidateStrip();
  expand_ = button({}, false, true, main);
  connect(expand_, &QAbstractButton::clicked, this, [this] {
    if (toggle) toggle();
  });
  line->addWidget(expand_);
  expandGap_ = new QWidget(main);
  expandGap_->setFixedSize(36, 1);
  line->addWidget(expandGap_);
  return main;
}

void ResultRow::addRowLabels(QWidget* main, QHBoxLayout* line) {
  auto* dot = new Dot(main);
  dot_ = dot;
  line->addWidget(dot_);
  // A long decision takes a second line rather than be cut; a long device name is shortened.
  decision_ = new ElidedLabel(2, main);
  decision_->setFont(theme::font(12));
  decision_->setFixedWidth(132);
  line->addWidget(decision_);
  camera_ = new ElidedLabel(1, main);
  camera_->setFont(theme::font(13, QFont::DemiBold));
  camera_->setColour(theme::accent());
  camera_->setFixedWidth(78);
  line->addWidget(camera_);
  file_ = new ElidedLabel(1, main);
  file_->setFont(theme::font(13));
  file_->setColour(theme::text());
  file_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  line->addWidget(file_, 1);
  precision_ = plainLabel({}, theme::font(11), theme::textDim(), main);
  line->addWidget(precision_);
  drift_ = plainLabel({}, theme::font(11), theme::textDim(), main);
  line->addWidget(drift_);
  note_ = new ElidedLabel(2, main);  // a long note wraps once before it is shortened
  note_->setFont(noteFont());
  note_->setColour(theme::warn());
  note_->setAlignment(Qt::AlignCenter);
  note_->setMaximumWidth(600);
  line->addWidget(note_);
  position_ = plainLabel({}, theme::mono(), theme::text(), main);
  position_->setFixedWidth(116);
  position_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(position_);
}

void ResultRow::createCandidateStrip() {
  strip_ = new QWidget(body_);
  listen_ = button({}, false, true, strip_);
  connect(listen_, &QAbstractButton::clicked, this, &ResultRow::pressListen);
  confirm_ = button({}, true, false, strip_);
  connect(confirm_, &QAbstractButton::clicked, this, &ResultRow::confirm);
  confirmed_ = plainLabel({}, theme::font(12), theme::ok(), strip_);
  confirmed_->setContentsMargins(6, 0, 6, 0);
  autoChoice_ = button({}, false, true, strip_);
  connect(autoChoice_, &QAbstractButton::clicked, this, &ResultRow::backToAuto);
}

QWidget* ResultRow::createEditLine() {
  editLine_ = new QWidget(body_);
  editLine_->setFixedHeight(kLineHeight);
  auto* edit = new QHBoxLayout(editLine_);
  edit->setContentsMargins(kEditIndent, 0, 0, 0);
  edit->setSpacing(6);
  move_ = plainLabel({}, theme::font(12), theme::textDim(), editLine_);
  edit->addWidget(move_);
  for (int i = 0; i < 4; ++i) nudges_.push_back(button({}, false, false, editLine_));
  connect(nudges_[0], &QAbstractButton::clicked, this, [this] { nudge(-1); });
  connect(nudges_[1], &QAbstractButton::clicked, this, [this] { nudgeFrames(-1); });
  connect(nudges_[2], &QAbstractButton::clicked, this, [this] { nudgeFrames(1); });
  connect(nudges_[3], &QAbstractButton::clicked, this, [this] { nudge(1); });
  exact_ = new QLineEdit(editLine_);
  exact_->setFont(theme::mono());
  exact_->setAlignment(Qt::AlignCenter);
  exact_->setFixedWidth(140);
  connect(exact_, &QLineEdit::returnPressed, this, &ResultRow::commitExact);
  edit->addWidget(nudges_[0]);
  edit->addWidget(nudges_[1]);
  edit->addWidget(exact_);
  edit->addWidget(nudges_[2]);
  edit->addWidget(nudges_[3]);
  undo_ = button({}, false, false, editLine_);
  connect(undo_, &QAbstractButton::clicked, this, &ResultRow::undo);
  edit->addWidget(undo_);
  // The line's last words give way first, so its buttons keep their size in a narrow window: they
  // wrap onto as many small lines as the line's height holds, so they still read whole beside the
  // undo button in the smallest window.
  onRecorder_ = new ElidedLabel(3, editLine_);
  onRecorder_->setFont(theme::font(11));
  onRecorder_->setColour(theme::textDim());
  edit->addWidget(onRecorder_);
  edit->addStretch(1);
  editFade_ = new QGraphicsOpacityEffect(editLine_);
  editLine_->setGraphicsEffect(editFade_);
  return editLine_;
}

AppButton* ResultRow::button(const QString& text, bool primary, bool ghost, QWidget* parent) {
  return new AppButton(
      text, primary, ghost, [this] { core_.player().click(); }, parent);
}

StripPlacement ResultRow::stripPlacement(const Core& core, const Row& row, bool open, bool done, int width) {
  const RowLook look = rowLook(row, open, done, std::nullopt, core.playing());
  if (!look.strip) return {};
  // The items in order, each at the widest it can become, so the row keeps its height while the
  // user picks candidates: candidates, listen, the confirmation, back to the automatic choice.
  std::vector<int> widths;
  const QString mark = core.t(QStringLiteral("auto_mark"));
  for (int k = 0; k < row.candidates.size(); ++k)
    widths.push_back(CandidateButton::widthFor(k, row.candidates[k], look.candidates[static_cast<size_t>(k)], mark));
  widths.push_back(std::max(AppButton::widthFor(QStringLiteral("\u25B6"), false),
                            AppButton::widthFor(QStringLiteral("\u25A0"), false)));
  const QString confirm = core.t(QStringLiteral("confirm"));
  widths.push_back(
      std::max({AppButton::widthFor(confirm, true), AppButton::widthFor(confirm, false),
                QFontMetrics(theme::font(12)).horizontalAdvance(core.t(QStringLiteral("confirmed"))) + 12}));
  if (look.autoChoice) widths.push_back(AppButton::widthFor(core.t(QStringLiteral("auto_choice")), false));

  // What else the main line holds: the fixed columns, the file name at its narrowest, the
  // expand button and whichever texts the row shows there.
  const int expand = std::max(36, AppButton::widthFor(QStringLiteral("\u25BE"), false));
  int others = 8 + 132 + 78 + fileBesideStrip(row.fileName, width) + expand;
  int items = 6;  // with the strip
  if (look.precision) {
    others += QFontMetrics(theme::font(11)).horizontalAdvance(core.t(QStringLiteral("precision_is"), {row.precision}));
    ++items;
  }
  if (!row.drift.isEmpty()) {
    others += QFontMetrics(theme::font(11)).horizontalAdvance(row.drift);
    ++items;
  }
  if (look.noteOnMainLine) {
    // The whole note: a strip beside it would leave it only a part of itself.
    others += std::min(400, QFontMetrics(noteFont()).horizontalAdvance(row.note));
    ++items;
  }
  const int content = width - kLeft - kRight;
  return placeStrip(widths, kStripSpacing, content - others - (items - 1) * kSpacing, content - kEditIndent);
}

int ResultRow::heightFor(const Core& core, const Row& row, bool open, bool done, int width) {
  const bool editLine = open && done && !row.position.isEmpty();
  const int lines = 1 + stripPlacement(core, row, open, done, width).lines + (editLine ? 1 : 0);
  return kLineHeight * lines + 2 * kPadding;
}

int ResultRow::heightAt(const Core& core, const Row& row, bool done, int width, double openness) {
  const int closed = heightFor(core, row, false, done, width);
  if (openness <= 0) return closed;
  const int open = heightFor(core, row, true, done, width);
  return closed + static_cast<int>(std::lround((open - closed) * std::min(openness, 1.0)));
}

void ResultRow::bind(const Row& row, bool open, bool done, double openness) {
  // A different clip starts afresh; a new place of the same clip resets the field and the pick.
  if (!bound_ || row.index != row_.index) {
    selection_.reset();
    exact_->setText(row.position);
  } else if (row.position != row_.position) {
    selection_.reset();
    exact_->setText(row.position);
  }
  row_ = row;
  bound_ = true;
  open_ = open;
  done_ = done;
  openness_ = openness;
  apply();
}

void ResultRow::setFileTellsApart(qsizetype index) { file_->setTellsApart(index); }

void ResultRow::setCamerasShownWith(const QStringList& cameras) { camera_->setShownWith(cameras); }

void ResultRow::unbind() {
  bound_ = false;
  hover_ = false;
  selection_.reset();
}

std::vector<CandidateButton*> ResultRow::candidateButtons() const {
  return std::vector<CandidateButton*>(
      candidates_.begin(), candidates_.begin() + std::min<qsizetype>(candidates_.size(), row_.candidates.size()));
}

double ResultRow::editLineOpacity() const { return editFade_->isEnabled() ? editFade_->opacity() : 1.0; }

AppButton* ResultRow::nudgeButton(int which) const { return nudges_.at(static_cast<size_t>(which)); }

void ResultRow::apply() {
  look_ = rowLook(row_, open_, done_, selection_, core_.playing());
  const QColor colour = categoryColor(row_.category);
  static_cast<Dot*>(dot_)->setColour(colour);
  decision_->setText(decisionText(core_, row_.decision));
  decision_->setColour(colour);
  camera_->setText(row_.camera);
  file_->setText(row_.fileName);
  precision_->setText(core_.t(QStringLiteral("precision_is"), {row_.precision}));
  precision_->setVisible(look_.precision);
  drift_->setText(row_.drift);
  drift_->setVisible(!row_.drift.isEmpty());
  note_->setText(row_.note);
  note_->setVisible(look_.noteOnMainLine);
  note_->setMinimumWidth(std::min(400, QFontMetrics(note_->font()).horizontalAdvance(row_.note)) / 2);
  // Open, the row has no tooltip; the note keeps its own, for when it is shortened.
  note_->setToolTip(open_ ? plainTooltip(row_.note) : QString());
  setToolTip(look_.tooltip ? plainTooltip(row_.note) : QString());

  position_->setText(row_.position);
  // A clip without a place lends the note the empty place column.
  position_->setVisible(!look_.strip && !(row_.position.isEmpty() && look_.noteOnMainLine));
  strip_->setVisible(look_.strip);
  if (look_.strip) {
    while (candidates_.size() < static_cast<size_t>(row_.candidates.size())) {
      const int k = static_cast<int>(candidates_.size());
      auto* candidate = new CandidateButton([this] { core_.player().click(); }, strip_);
      candidate->setToolTip(plainTooltip(core_.t(QStringLiteral("variant_tip"))));
      connect(candidate, &QAbstractButton::clicked, this, [this, k] {
        if (touch) touch();
        listen(k);
      });
      candidates_.push_back(candidate);
    }
    const QString mark = core_.t(QStringLiteral("auto_mark"));
    for (size_t k = 0; k < candidates_.size(); ++k) {
      const bool used = k < static_cast<size_t>(row_.candidates.size());
      candidates_[k]->setVisible(used);
      if (!used) continue;
      candidates_[k]->setMark(mark);
      candidates_[k]->setCandidate(static_cast<int>(k), row_.candidates[static_cast<qsizetype>(k)],
                                   look_.candidates[k]);
      candidates_[k]->setToolTip(plainTooltip(core_.t(QStringLiteral("variant_tip"))));
    }
    listen_->setText(look_.listenPlaying ? QStringLiteral("\u25A0") : QStringLiteral("\u25B6"));
    listen_->setToolTip(plainTooltip(core_.t(QStringLiteral("listen_tip"))));
    const bool confirmed = look_.confirmation == Confirmation::Confirmed;
    confirmed_->setVisible(confirmed);
    confirmed_->setText(core_.t(QStringLiteral("confirmed")));
    confirm_->setVisible(!confirmed);
    confirm_->setText(core_.t(QStringLiteral("confirm")));
    confirm_->setLook(look_.confirmation == Confirmation::Moves, false);
    confirm_->setToolTip(
        plainTooltip(core_.t(look_.confirmation == Confirmation::Keeps ? QStringLiteral("confirm_auto_tip")
                                                                       : QStringLiteral("confirm_tip"))));
    autoChoice_->setVisible(look_.autoChoice);
    autoChoice_->setText(core_.t(QStringLiteral("auto_choice")));
    autoChoice_->setToolTip(plainTooltip(core_.t(QStringLiteral("auto_tip"))));
  }

  expand_->setVisible(look_.expand);
  expandGap_->setVisible(!look_.expand);
  expand_->setText(open_ ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
  expand_->setToolTip(plainTooltip(core_.t(QStringLiteral("move_tip"))));

  // The open row's edit line fades in as it opens; a closing row's fades out before it goes.
  const bool editLine = look_.editLine || (look_.expand && openness_ > 0);
  editLine_->setVisible(editLine);
  editFade_->setOpacity(std::clamp(openness_, 0.0, 1.0));
  editFade_->setEnabled(openness_ < 1);
  if (editLine) {
    move_->setText(core_.t(QStringLiteral("move")));
    const char* keys[] = {"minus_second", "minus_frame", "plus_frame", "plus_second"};
    for (int i = 0; i < 4; ++i) nudges_[static_cast<size_t>(i)]->setText(core_.t(QString::fromLatin1(keys[i])));
    const bool frames = frameStep(core_.snap().frameRate).has_value();
    nudges_[1]->setEnabled(frames);
    nudges_[2]->setEnabled(frames);
    exact_->setToolTip(plainTooltip(core_.t(QStringLiteral("exact_tip"))));
    undo_->setVisible(look_.editUndo);
    undo_->setText(core_.t(QStringLiteral("undo_move")));
    undo_->setToolTip(plainTooltip(core_.t(QStringLiteral("undo_tip"))));
    onRecorder_->setText(core_.t(QStringLiteral("position_on_recorder")));
    onRecorder_->setToolTip(plainTooltip(onRecorder_->text()));
  }
  placeStripItems();
  update();
}

void ResultRow::placeStripItems() {
  const StripPlacement placement = stripPlacement(core_, row_, open_, done_, width());
  stripSlot_->setVisible(look_.strip && placement.onMainLine);
  stripSlot_->setFixedWidth(placement.width);
  // Which clip the row is comes first: a long note is shortened before the file name is. On a
  // line too full for that (precision, drift and place in a small window) the name gives way
  // rather than lie under its neighbours.
  QLayout* line = stripSlot_->parentWidget()->layout();
  int others = 0;
  for (int i = 0; i < line->count(); ++i) {
    QLayoutItem* item = line->itemAt(i);
    if (item->widget() == file_ || item->isEmpty()) continue;
    others += item->minimumSize().width() + kSpacing;
  }
  file_->setMinimumWidth(std::clamp(width() - kLeft - kRight - others, 0, fileMinimum(row_.fileName)));
  stripRoom_->setVisible(placement.lines > 0);
  stripRoom_->setFixedHeight(placement.lines * kLineHeight);
  const int lines = 1 + placement.lines + (editLine_->isHidden() ? 0 : 1);
  body_->setGeometry(0, 0, width(), kLineHeight * lines + 2 * kPadding);
  // The main line now, not when its layout request comes round: the strip is placed over the
  // slot's new place, else a changed strip lies over the open button until the next resize.
  body_->layout()->activate();
  stripSlot_->parentWidget()->layout()->activate();
  if (!look_.strip) return;

  std::vector<QWidget*> items(candidates_.begin(), candidates_.begin() + row_.candidates.size());
  items.push_back(listen_);
  items.push_back(confirm_->isHidden() ? static_cast<QWidget*>(confirmed_) : confirm_);
  if (look_.autoChoice) items.push_back(autoChoice_);
  // Each item in its place, centred in the height of its line; the strip spans what it needs.
  QRect area;
  for (size_t i = 0; i < items.size() && i < placement.positions.size(); ++i) {
    const QSize size = items[i]->sizeHint();
    const QPoint at = placement.positions[i];
    items[i]->setGeometry(at.x(), at.y() * kLineHeight + (kLineHeight - size.height()) / 2, size.width(),
                          size.height());
    area |= items[i]->geometry();
  }
  const QPoint origin = placement.onMainLine ? QPoint(stripSlot_->mapTo(this, QPoint(0, 0)).x(), kPadding)
                                             : QPoint(kLeft + kEditIndent, kPadding + kLineHeight);
  strip_->setGeometry(QRect(origin, QSize(area.right() + 1, std::max(1, placement.lines) * kLineHeight)));
  strip_->raise();
}

void ResultRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (bound_) placeStripItems();
}

void ResultRow::listen(int k) {
  selection_ = k;
  if (core_.playing() == auditionKey(row_.index, k))
    core_.stopPlayback();
  else
    core_.play(static_cast<int>(row_.index), k);
  if (bound_) apply();
}

void ResultRow::pressListen() {
  if (touch) touch();
  if (look_.listenPlaying)
    core_.stopPlayback();
  else
    core_.play(static_cast<int>(row_.index), look_.listening);
}

void ResultRow::confirm() {
  if (touch) touch();
  const int64_t index = row_.index;
  const int k = look_.listening;
  core_.stopPlayback();
  core_.chooseCandidate(index, k);
  selection_.reset();
  core_.refresh();
}

void ResultRow::backToAuto() {
  if (touch) touch();
  const int64_t index = row_.index;
  core_.stopPlayback();
  core_.undoMove(index);
  selection_.reset();
  core_.refresh();
}

void ResultRow::nudge(double seconds) {
  core_.nudgeClip(row_.index, seconds);
  core_.refresh();
}

void ResultRow::nudgeFrames(int frames) {
  // A session without a usable rate has no frame to move by.
  if (const auto step = frameStep(core_.snap().frameRate)) nudge(frames * *step);
}

void ResultRow::commitExact() {
  if (!core_.setClipPosition(row_.index, exact_->text())) exact_->setText(row_.position);
  core_.refresh();
}

void ResultRow::undo() {
  core_.undoMove(row_.index);
  core_.refresh();
}

void ResultRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, hover_ ? theme::panelHover() : theme::panel());
  painter.setPen(QPen(row_.category == QLatin1String("review") ? theme::warn() : theme::borderSoft(), 1));
  painter.drawPath(shape);
}

void ResultRow::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void ResultRow::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

}  // namespace qvl::shell
