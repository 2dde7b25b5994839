#pragma once

// Which screen and which sheet the window shows; the one place screens meet.

#include <functional>
#include <optional>
#include <utility>

#include <QObject>

namespace qvl::shell {

enum class Screen { Sources = 0, Results = 1, Settings = 2, Help = 4 };
inline constexpr Screen kScreens[] = {Screen::Sources, Screen::Results, Screen::Settings, Screen::Help};

enum class NameSheetMode { New, SaveAs };

class UIState : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Screen screen() const { return screen_; }
  std::optional<NameSheetMode> nameSheet() const { return nameSheet_; }
  bool openSheet() const { return openSheet_; }

  void setScreen(Screen screen);
  void setNameSheet(std::optional<NameSheetMode> mode);
  void setOpenSheet(bool open);
  // The name sheet in "save as" mode before the session is left; `leave` takes the same way out
  // again once the sheet has saved the session under a name. Any other end of the sheet drops it.
  void nameBeforeLeaving(std::function<void()> leave);
  std::function<void()> takeLeaving() { return std::exchange(leaveAfterNaming_, {}); }

 signals:
  void screenChanged();
  void nameSheetChanged();
  void openSheetChanged();

 private:
  Screen screen_ = Screen::Sources;
  std::optional<NameSheetMode> nameSheet_;
  bool openSheet_ = false;
  std::function<void()> leaveAfterNaming_;
};

}  // namespace qvl::shell
