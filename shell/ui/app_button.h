#pragma once

// The shell's own action button: plain, primary (the main action of a group) or ghost
// (borderless), drawn by hand; it sounds the click when it becomes pressed, not on release.

#include <functional>

#include <QAbstractButton>

class QMenu;
class QPainter;
class QVariantAnimation;

namespace qvl::shell {

class AppButton : public QAbstractButton {
  Q_OBJECT
 public:
  // `click` sounds the click (the player's, in the application).
  AppButton(const QString& text, bool primary, bool ghost, std::function<void()> click, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The width the button takes for `text` in that look, before it is made.
  static int widthFor(const QString& text, bool primary);
  bool primary() const { return primary_; }
  bool ghost() const { return ghost_; }
  void setLook(bool primary, bool ghost);
  // How far the last press or release has moved the look: 0 released, 1 fully pressed (fill and
  // 97 % scale).
  double pressAmount() const { return pressAmount_; }
  QVariantAnimation* pressAnimation() const { return press_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws what lies on the background; the text, centred, unless a subclass draws more.
  virtual void paintLabel(QPainter& painter);

 private:
  void animatePress(double to);

  bool primary_;
  bool ghost_;
  double pressAmount_ = 0;
  QVariantAnimation* press_;
};

// An AppButton that opens its menu under itself on a press, with the toolkit's down arrow drawn
// after its text.
class MenuButton : public AppButton {
  Q_OBJECT
 public:
  MenuButton(QMenu* menu, std::function<void()> click, QWidget* parent = nullptr);
  QMenu* menu() const { return menu_; }
  QSize sizeHint() const override;

 protected:
  void paintLabel(QPainter& painter) override;

 private:
  QMenu* menu_;
};

}  // namespace qvl::shell
