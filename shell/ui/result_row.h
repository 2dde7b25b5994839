#pragma once

// One clip on the Results screen: its decision, camera, file, notes and place; with a finished
// run its candidate places to audition and confirm, and when open the line that nudges it or
// takes an exact place. Bound to a row by the list; keeps only what the user is looking at.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app_button.h"
#include "core/wire_models.h"
#include "row_look.h"

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace qvl::shell {

class Core;
class ElidedLabel;

// A candidate place: its number and text, the automatic mark, the note while it plays.
class CandidateButton : public AppButton {
  Q_OBJECT
 public:
  CandidateButton(std::function<void()> click, QWidget* parent = nullptr);
  void setCandidate(int k, const QString& place, const CandidateLook& look);
  void setMark(const QString& mark);  // the text of the automatic mark
  const CandidateLook& look() const { return look_; }
  QSize sizeHint() const override;
  static int widthFor(int k, const QString& place, const CandidateLook& look, const QString& mark);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void paintLabel(QPainter& painter) override;

 private:
  int k_ = 0;
  QString place_;
  QString face_;
  CandidateLook look_;
  QString mark_;
};

class ResultRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLineHeight = 40;
  static constexpr int kPadding = 3;

  ResultRow(Core& core, QWidget* parent = nullptr);

  // The row shown, whether it is open, whether the run is done (only then editable) and how far
  // it is open while it opens or closes (0 … 1).
  void bind(const Row& row, bool open, bool done, double openness);
  // Forgets the row: the next bind starts afresh.
  void unbind();
  // Where the file name differs from the closest other name of the result (-1: nowhere known),
  // so a shortened name keeps it.
  void setFileTellsApart(qsizetype index);
  // The cameras of the other rows listed, so a shortened camera name stays told apart.
  void setCamerasShownWith(const QStringList& cameras);
  // The row's height at `width`: the candidate strip takes lines of its own when it does not fit
  // beside the file name.
  static int heightFor(const Core& core, const Row& row, bool open, bool done, int width);
  // Between the closed and the open height, as far as the row is open.
  static int heightAt(const Core& core, const Row& row, bool done, int width, double openness);
  static StripPlacement stripPlacement(const Core& core, const Row& row, bool open, bool done, int width);

  std::function<void()> toggle;  // open or close (and pin)
  std::function<void()> touch;   // pin, before an audition or edit from the candidates

  const Row& row() const { return row_; }
  bool bound() const { return bound_; }
  const RowLook& look() const { return look_; }
  std::optional<int> selection() const { return selection_; }

  // What the tests press and read.
  ElidedLabel* decisionLabel() const { return decision_; }
  ElidedLabel* cameraLabel() const { return camera_; }
  ElidedLabel* fileLabel() const { return file_; }
  QLabel* positionLabel() const { return position_; }
  ElidedLabel* noteLabel() const { return note_; }
  QLabel* precisionLabel() const { return precision_; }
  QLabel* driftLabel() const { return drift_; }
  std::vector<CandidateButton*> candidateButtons() const;
  AppButton* listenButton() const { return listen_; }
  AppButton* confirmButton() const { return confirm_; }
  QLabel* confirmedLabel() const { return confirmed_; }
  AppButton* autoChoiceButton() const { return autoChoice_; }
  AppButton* expandButton() const { return expand_; }
  QWidget* editLine() const { return editLine_; }
  double editLineOpacity() const;  // 1 when drawn as it is
  QWidget* candidateStrip() const { return strip_; }
  AppButton* nudgeButton(int which) const;  // 0: −1 s, 1: −1 frame, 2: +1 frame, 3: +1 s
  QLineEdit* exactField() const { return exact_; }
  AppButton* undoButton() const { return undo_; }
  ElidedLabel* recorderHint() const { return onRecorder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The row's lines, made in the order they stand; the candidate strip is made after the main
  // line it is placed over.
  QWidget* createMainLine();
  void addRowLabels(QWidget* main, QHBoxLayout* line);
  void createCandidateStrip();
  QWidget* createEditLine();

  void apply();
  void placeStripItems();
  void listen(int k);
  void pressListen();
  void confirm();
  void backToAuto();
  void nudge(double seconds);
  void nudgeFrames(int frames);
  void commitExact();
  void undo();
  AppButton* button(const QString& text, bool primary, bool ghost, QWidget* parent);

  Core& core_;
  Row row_;
  bool bound_ = false;
  bool open_ = false;
  bool done_ = false;
  bool hover_ = false;
  double openness_ = 0;
  std::optional<int> selection_;
  RowLook look_;

  QWidget* body_;  // every line, at its full height
  QWidget* dot_;
  ElidedLabel* decision_;
  ElidedLabel* camera_;
  ElidedLabel* file_;
  QLabel* precision_;
  QLabel* drift_;
  ElidedLabel* note_;
  QLabel* position_;
  QWidget* strip_;      // laid out by hand, over its slot on the main line or on its own lines
  QWidget* stripSlot_;  // its room on the main line
  QWidget* stripRoom_;  // its lines under the main line
  std::vector<CandidateButton*> candidates_;
  AppButton* listen_;
  AppButton* confirm_;
  QLabel* confirmed_;
  AppButton* autoChoice_;
  AppButton* expand_;
  QWidget* expandGap_;
  QWidget* editLine_;
  QGraphicsOpacityEffect* editFade_;
  QLabel* move_;
  std::vector<AppButton*> nudges_;
  QLineEdit* exact_;
  AppButton* undo_;
  ElidedLabel* onRecorder_;
};

}  // namespace qvl::shell
