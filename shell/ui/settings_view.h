#pragma once

// The Settings screen: every stored setting, one key per change, drawn from the bridge's
// re-read settings (a re-read never sends a change back), and the actions around them: the sound
// test, clearing the feature cache, the update check, the export folder, the log folder and the
// reset of all settings.

#include <array>
#include <functional>
#include <vector>

#include <QWidget>

#include "core/wire_models.h"

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QSlider;
class QVBoxLayout;

namespace qvl::shell {

class AppButton;
class Core;
class ElidedLabel;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  // The export file-name field's width when the window leaves room for it.
  static constexpr int kExportNameWidth = 420;

  explicit SettingsView(Core& core, QWidget* parent = nullptr);

  const QString& status() const { return status_; }
  // The line that shows `status`, beside the action that made it; none while it is empty.
  ElidedLabel* statusLine() const;
  const QString& updateText() const { return updateText_; }

  // The actions of the screen's buttons, for the tests.
  void clearCache();
  void chooseExportFolder();
  void resetAll();
  void checkForUpdates();
  void playSample();
  void showLogFolder();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Choice {
    AppButton* button;
    QString value;
  };
  struct ChoiceGroup {
    std::vector<Choice> choices;
    QString AppSettings::*setting;
  };
  struct TextBinding {
    QLabel* label;
    QString key;
  };

  // The screen's parts, made in the order they stand: the scrolled page, then one card per group.
  QWidget* createScrolledPage();
  QWidget* createInterfaceCard();
  QWidget* createWorkCard();
  QWidget* createUpdatesCard();
  QWidget* createResultsCard();
  QWidget* createSessionCard();
  // The controls of one row, beside its label.
  void addSoundChecks(QWidget* parent, QHBoxLayout* line);
  void addThreadsSlider(QWidget* parent, QHBoxLayout* line);
  void addCacheInfo(QWidget* parent, QHBoxLayout* line);
  void addFrameRates(QWidget* parent, QHBoxLayout* line);
  void addExportFolder(QWidget* parent, QHBoxLayout* line);
  void addExportName(QWidget* parent, QHBoxLayout* line);

  QWidget* section(const QString& key);
  ElidedLabel* messageLine(QWidget* parent);
  QWidget* card(const std::vector<QWidget*>& rows);
  QWidget* row(const QString& key, const std::function<void(QWidget*, QHBoxLayout*)>& content);
  QCheckBox* check(const QString& key, bool AppSettings::*setting);
  AppButton* button(const QString& key, std::function<void()> action);
  void choices(QHBoxLayout* line, QWidget* parent, QString AppSettings::*setting,
               const std::vector<std::pair<QString, QString>>& items, bool keys);
  QLabel* text(const QString& key, int size, const QColor& colour, QWidget* parent, bool wrap = false);

  void retranslate();
  // The row labels' column is 230 wide; on a window too narrow for the widest row it gives up
  // some of its width, and a label that no longer fits takes a second line.
  void fitLabels();
  void showSettings();
  // Shows the worded message in `line` (none: no line) and empties the other message lines; the
  // message is worded again in each new language.
  void setStatus(std::function<QString()> wording, ElidedLabel* line = nullptr);
  // The message lines of the actions, each by its own button.
  std::array<ElidedLabel*, 5> statusLines() const;
  void setUpdateText(const QString& text);
  void retranslateUpdateText();

  Core& core_;
  QString status_;
  std::function<QString()> statusWording_;
  ElidedLabel* statusAt_ = nullptr;
  QString updateText_;
  enum class UpdateState { None, Working, Answered } updateState_ = UpdateState::None;
  int visit_ = 0;  // counts the choices of the screen; a check answers only the visit that started it
  QString lastExportName_;

  std::vector<TextBinding> texts_;
  std::vector<QLabel*> rowLabels_;
  int labelWidth_ = 230;
  QScrollArea* scroll_ = nullptr;
  std::vector<std::pair<AppButton*, QString>> buttons_;
  std::vector<std::pair<QCheckBox*, bool AppSettings::*>> checks_;  // checkbox, its setting
  std::vector<ChoiceGroup> choiceGroups_;
  QSlider* threads_ = nullptr;
  QLabel* threadsText_ = nullptr;
  QLabel* cacheSize_ = nullptr;
  ElidedLabel* cacheDir_ = nullptr;
  ElidedLabel* updateLine_ = nullptr;
  QComboBox* fps_ = nullptr;
  ElidedLabel* exportFolder_ = nullptr;
  AppButton* clearFolder_ = nullptr;
  QLineEdit* exportName_ = nullptr;
  ElidedLabel* logDir_ = nullptr;
  // The messages of the actions, each under or beside its own button.
  ElidedLabel* soundLine_ = nullptr;
  ElidedLabel* cacheLine_ = nullptr;
  ElidedLabel* folderLine_ = nullptr;
  ElidedLabel* logsLine_ = nullptr;
  ElidedLabel* resetLine_ = nullptr;
};

}  // namespace qvl::shell
