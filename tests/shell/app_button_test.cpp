/*
 * Checks the button and the card by what they paint: a widget is grabbed into an image and single
 * pixels are compared with theme colours, mostly within a small tolerance. Host supplies a button
 * on a background of known colour, so transparent, dimmed and shrunken faces have predictable
 * results. Presses come either from simulated mouse events, which also exercise the click callback
 * and the animation, or from setDown when only the final look matters.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <QVariantAnimation>

#include "pixels.h"
#include "shell_harness.h"
#include "ui/app_button.h"
#include "ui/card.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

// Owns the parent widget, which in turn deletes the button as its child. The callback holds the
// address of this Host to count clicks, so a Host has to stay where it was built.
struct Host {
  QWidget widget;
  AppButton* button;
  int clicks = 0;
  Host(bool primary, bool ghost) {
    widget.resize(160, 60);
    widget.setAutoFillBackground(true);
    QPalette p;
    p.setColor(QPalette::Window, theme::bg());
    widget.setPalette(p);
    button = new AppButton(
        "Synchronise", primary, ghost, [this] { ++clicks; }, &widget);
    // The button covers x 20 to 139 and y 10 to 49, so the probe at (24, 30) is 4 pixels in from
    // its left edge at mid-height.
    button->setGeometry(20, 10, 120, 40);
  }
  // Grabbed with its host so transparency shows; a point inside the corner radius, left of the text.
  QColor fillAt() { return widget.grab().toImage().pixelColor(24, 30); }
};

TEST(AppButton, PressSoundsTheClickOnceAndReleaseDoesNot) {
  Host h(false, false);
  h.widget.show();
  QTest::mousePress(h.button, Qt::LeftButton);
  // The count rises on the press itself, before any release, and the release must leave it at 1.
  EXPECT_EQ(h.clicks, 1);
  QTest::mouseRelease(h.button, Qt::LeftButton);
  EXPECT_EQ(h.clicks, 1);
  h.button->setEnabled(false);
  QTest::mousePress(h.button, Qt::LeftButton);
  EXPECT_EQ(h.clicks, 1) << "a disabled button cannot be pressed";
}

TEST(AppButton, APressEasesIntoThePressedLookAndBackOut) {
  Host h(false, false);
  h.widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.widget));
  QVariantAnimation* motion = h.button->pressAnimation();
  EXPECT_EQ(motion->duration(), 120);
  EXPECT_EQ(motion->easingCurve().type(), QEasingCurve::OutCubic);
  QTest::mousePress(h.button, Qt::LeftButton);
  EXPECT_EQ(motion->state(), QAbstractAnimation::Running);
  EXPECT_LT(h.button->pressAmount(), 1.0);
  // OutCubic covers most of the way early: at 60 of 120 ms it has reached 1 - 0.5³ = 0.875. Mixed
  // linearly, the grey is then about 54 + 12 × 0.875 = 64.5, already close to the final 66.
  QTest::qWait(60);  // half-way the fill lies between the two greys
  const QColor between = h.fillAt();
  EXPECT_GT(between.red(), 54) << between.name().toStdString();
  EXPECT_LT(between.red(), 66) << between.name().toStdString();
  EXPECT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(h.button->pressAmount(), 1.0);
  EXPECT_TRUE(sameColour(h.fillAt(), QColor(66, 66, 66), 2));
  // 97 %: the scaled face leaves a band of the background at the button's edge.
  const QImage face = h.widget.grab().toImage();
  // 3 % of the 120 pixel width is 3.6, or about 1.8 on either side when shrunk around the centre,
  // so column 21, the second one of the button, shows the background.
  EXPECT_TRUE(sameColour(face.pixelColor(21, 30), theme::bg(), 2));
  QTest::mouseRelease(h.button, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(h.button->pressAmount(), 0.0);
  EXPECT_TRUE(sameColour(h.fillAt(), QColor(54, 54, 54), 2));
}

TEST(AppButton, Fills) {
  const QColor bg = theme::bg();
  const QColor accent = theme::accent();
  // Computes the colour of a half-transparent fill on the background, channel by channel; adding
  // 0.5 before the cut to int rounds to nearest. A channel of 200 over 100 at 0.8 gives 160 + 20 =
  // 180.
  auto over = [&](const QColor& top, double alpha) {
    return QColor(int(top.red() * alpha + bg.red() * (1 - alpha) + 0.5),
                  int(top.green() * alpha + bg.green() * (1 - alpha) + 0.5),
                  int(top.blue() * alpha + bg.blue() * (1 - alpha) + 0.5));
  };
  // The last row sets both flags: at rest ghost wins over primary, so the background shows through
  // instead of the accent.
  struct Case {
    const char* label;
    bool primary, ghost, enabled, pressed;
    QColor expected;
  } cases[] = {
      {"primary", true, false, true, false, accent},
      {"primary pressed", true, false, true, true, over(accent, 0.8)},
      {"primary disabled", true, false, false, false, over(accent, 0.45)},
      {"plain", false, false, true, false, QColor(54, 54, 54)},
      {"plain pressed", false, false, true, true, QColor(66, 66, 66)},
      {"ghost", false, true, true, false, bg},
      {"ghost pressed", false, true, true, true, theme::panelHover()},
      {"ghost primary", true, true, true, false, bg},
  };
  for (const Case& c : cases) {
    Host h(c.primary, c.ghost);
    h.button->setEnabled(c.enabled);
    // The host is not shown here, and the final pressed colour is expected at once, without
    // waiting for an animation.
    h.button->setDown(c.pressed);
    const QColor got = h.fillAt();
    EXPECT_TRUE(sameColour(got, c.expected, 2))
        << c.label << ": " << got.name().toStdString() << " expected " << c.expected.name().toStdString();
  }
}

TEST(Card, PanelWithASoftOutline) {
  QWidget host;
  host.resize(120, 80);
  Card card(std::nullopt, &host);
  card.setGeometry(10, 10, 100, 60);
  const QImage image = host.grab().toImage();
  EXPECT_TRUE(sameColour(image.pixelColor(60, 40), theme::panel()));
  // y 10 is the card's top row, so this pixel lies on the outline, while (60, 40) above is its
  // middle. The outline gets a wider tolerance.
  EXPECT_TRUE(sameColour(image.pixelColor(60, 10), theme::borderSoft(), 3));
}

}  // namespace
}  // namespace qvl::shell::test
