// The About card's address buttons: one site for every language, its Russian page for Russian.
#include <gtest/gtest.h>
#include <QPushButton>

#include "shell_harness.h"
#include "ui/about_card.h"

namespace qvl::shell::test {
namespace {

// Searches all descendants of the card, not just its direct children, and returns the first exact
// text match, or null if there is none.
QPushButton* buttonLabelled(QWidget& card, const QString& text) {
  for (QPushButton* button : card.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

TEST(AboutCard, AddressButtonsOpenTheSiteOfTheBuild) {
  struct Case {
    const char* language;
    const char* path;
  };
  // German stands for a language without a page of its own and falls back to "/". A new harness
  // per language keeps the recorded addresses of one case out of the next.
  for (const Case& c : {Case{"en", "/"}, Case{"ru", "/ru/"}, Case{"de", "/"}}) {
    Harness h;
    h.core->setSetting(&AppSettings::language, QString::fromUtf8(c.language));
    AboutCard card(*h.core);
    QPushButton* site = buttonLabelled(card, AboutCard::siteHost());
    QPushButton* mail = buttonLabelled(card, AboutCard::supportAddress());
    ASSERT_TRUE(site && mail) << c.language;
    // The click order fixes the positions checked below: the site becomes urls[0] and the mail
    // address urls[1].
    site->click();
    mail->click();
    ASSERT_EQ(h.platform.urls.size(), 2u) << c.language;
    EXPECT_EQ(h.platform.urls[0].scheme(), "https");
    EXPECT_EQ(h.platform.urls[0].host(), AboutCard::siteHost());
    EXPECT_EQ(h.platform.urls[0].path(), c.path) << c.language;
    EXPECT_EQ(h.platform.urls[1], QUrl("mailto:" + AboutCard::supportAddress()));
  }
  EXPECT_TRUE(AboutCard::supportAddress().endsWith("@" + AboutCard::siteHost()));
}

}  // namespace
}  // namespace qvl::shell::test
