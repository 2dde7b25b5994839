/*
 * Builds the whole card once, in the constructor: a column of labels with a table of label and
 * value rows in its middle, whose link buttons and notices button hand a URL to Core when clicked.
 * The texts are fetched from Core at that moment and nothing here refreshes them, so a card keeps
 * the language it was made in. The click handlers hold Core by reference, so it must outlive the
 * card. The mail and web addresses all derive from the one host string.
 */
#include "about_card.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "core/resources.h"
#include "elided_label.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {
namespace {

// A borderless button showing only its label, in the accent colour.
QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(theme::font(12));
  // Without border and padding the link's text starts at the left edge of the value column, in
  // line with the plain labels above and below it.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                            .arg(theme::accent().name()));
  return button;
}

}  // namespace

QString AboutCard::siteHost() { return QStringLiteral(QVL_SITE_HOST); }

QString AboutCard::supportAddress() { return QStringLiteral("support@") + siteHost(); }

QString AboutCard::sitePage(const QString& language) {
  // Only "ru" has its own path here; every other language code, an empty one included, gets the
  // root page.
  return QStringLiteral("https://") + siteHost() +
         (language == QLatin1String("ru") ? QStringLiteral("/ru/") : QStringLiteral("/"));
}

void AboutCard::openNotices(Core& core) {
  const QString name = QStringLiteral("licenses/THIRD_PARTY_NOTICES.md");
  // When the document is not found, a message with its name is appended through Core instead of
  // opening anything.
  if (const auto notices = resourcePath(name))
    core.openUrl(QUrl::fromLocalFile(*notices));
  else
    core.append(core.t(QStringLiteral("m_no_handler"), {name}), false);
}

AboutCard::AboutCard(Core& core, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(plainLabel(QStringLiteral("Quorvel"), theme::font(17, QFont::DemiBold), theme::text(), this));
  QLabel* tagline = plainLabel(core.t(QStringLiteral("about_tagline")), theme::font(13), theme::textDim(), this);
  tagline->setWordWrap(true);
  column->addWidget(tagline);

  auto* table = new QVBoxLayout;
  table->setContentsMargins(0, 6, 0, 0);
  table->setSpacing(6);
  // The label column is 90 wide, wider only when a language's label would be cut.
  int labelWidth = 90;
  const QFontMetrics labelMetrics(theme::font(12));
  // Measured in the font the labels are drawn in, plus 2 to spare: a widest label of 100 makes the
  // column 102, while one of 60 leaves it at 90.
  for (const char* key : {"about_version", "about_author", "about_email", "about_site", "about_media"})
    labelWidth = std::max(labelWidth, labelMetrics.horizontalAdvance(core.t(QString::fromLatin1(key))) + 2);
  const auto pair = [&](const QString& key, QWidget* value) {
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    QLabel* label = plainLabel(core.t(key), theme::font(12), theme::textDim(), this);
    label->setFixedWidth(labelWidth);
    line->addWidget(label, 0, Qt::AlignVCenter);
    // The left alignment keeps a value at its own width instead of stretching it over the row, so
    // a link reacts only over its text.
    line->addWidget(value, 1, Qt::AlignVCenter | Qt::AlignLeft);
    table->addLayout(line);
  };
  pair(QStringLiteral("about_version"), plainLabel(core.version(), theme::mono(), theme::text(), this));
  pair(QStringLiteral("about_author"),
       plainLabel(core.t(QStringLiteral("about_author_name")), theme::font(12), theme::text(), this));
  QPushButton* mail = linkButton(supportAddress(), this);
  connect(mail, &QPushButton::clicked, this,
          [&core] { core.openUrl(QUrl(QStringLiteral("mailto:") + supportAddress())); });
  pair(QStringLiteral("about_email"), mail);
  QPushButton* site = linkButton(siteHost(), this);
  // The language is read at the click, not when the card is built, so the page follows the current
  // setting.
  connect(site, &QPushButton::clicked, this, [&core] { core.openUrl(QUrl(sitePage(core.settings().language))); });
  pair(QStringLiteral("about_site"), site);
  auto* media = new ElidedLabel(1, this);
  media->setText(core.mediaBackend());
  media->setFont(theme::mono());
  media->setColour(theme::text());
  pair(QStringLiteral("about_media"), media);
  column->addLayout(table);

  QLabel* note = plainLabel(core.t(QStringLiteral("about_licences_native")), theme::font(11), theme::textDim(), this);
  note->setWordWrap(true);
  note->setContentsMargins(0, 6, 0, 0);
  column->addWidget(note);
  auto* notices = new AppButton(
      core.t(QStringLiteral("about_notices")), false, true, [&core] { core.player().click(); }, this);
  connect(notices, &QAbstractButton::clicked, this, [&core] { openNotices(core); });
  column->addWidget(notices, 0, Qt::AlignLeft);
  QLabel* rights = plainLabel(core.t(QStringLiteral("about_rights"), {QString::number(QDate::currentDate().year())}),
                              theme::font(11), theme::textDim(), this);
  rights->setWordWrap(true);
  column->addWidget(rights);
}

}  // namespace qvl::shell
