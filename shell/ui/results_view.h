#pragma once

// The Results screen: the recorder picker, the session buttons and "All auto"; with a result the
// filter chips, the position hint and the row list; before one the run's progress or an
// invitation; the run's warnings, the status line, and the place of the export bar. Its own
// state is only the chosen filter, the expanded row and the pinned rows.

#include <set>
#include <vector>

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qvl::shell {

class AppButton;
class Core;
class ElidedLabel;
class FilterChip;
class ResultList;
class UIState;

// A column whose content is at most `maxWidth` wide, centred in whatever width it is given.
class CentredColumn : public QWidget {
  Q_OBJECT
 public:
  CentredColumn(int maxWidth, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int maxWidth_;
};

class ResultsView : public QWidget {
  Q_OBJECT
 public:
  ResultsView(Core& core, UIState& ui, QWidget* parent = nullptr);

  // Mounts the export bar at the bottom; it is shown while there is a result.
  void setExportBar(QWidget* bar);

  const QString& filter() const { return filter_; }
  int64_t selected() const { return selected_; }
  const std::set<int64_t>& pinned() const { return pinned_; }

  QComboBox* recorderPicker() const { return recorders_; }
  AppButton* autoAllButton() const { return autoAll_; }
  AppButton* saveButton() const { return save_; }
  AppButton* newButton() const { return new_; }
  std::vector<FilterChip*> chips() const;
  FilterChip* chip(const QString& key) const;
  QLabel* hintLabel() const { return hint_; }
  ResultList* list() const { return list_; }
  QWidget* emptyBlock() const { return empty_; }
  QStringList emptyLines() const;
  QScrollArea* warningsBox() const { return warnings_; }
  ElidedLabel* statusLine() const { return status_; }
  ElidedLabel* statusNoteLine() const { return statusNote_; }
  QWidget* exportSlot() const { return exportSlot_; }

 private:
  // The screen's parts, made in the order they stand.
  QHBoxLayout* createHeader();
  QWidget* createResultsBlock();
  QWidget* createEmptyBlock();
  QWidget* createWarningsArea();

  void syncSnapshot();
  void syncList();
  void syncStatus();
  void retranslate();
  void setFilter(const QString& key);
  void toggleRow(int64_t index);
  void resetViewState();

  Core& core_;
  UIState& ui_;
  QString filter_ = QStringLiteral("all");
  int64_t selected_ = -1;
  std::set<int64_t> pinned_;
  QStringList lastWarnings_;
  QString lastState_;
  int64_t lastRecorder_ = 0;

  QLabel* title_;
  QComboBox* recorders_;
  AppButton* autoAll_;
  AppButton* save_;
  AppButton* new_;
  QWidget* results_;
  QHBoxLayout* chipRow_;
  std::vector<FilterChip*> chips_;
  QLabel* hint_;
  ResultList* list_;
  QWidget* empty_;
  std::vector<QLabel*> emptyLines_;
  QScrollArea* warnings_;
  QVBoxLayout* warningLines_;
  ElidedLabel* status_;
  ElidedLabel* statusNote_;
  QWidget* exportSlot_;
  QVBoxLayout* exportLayout_;
};

}  // namespace qvl::shell
