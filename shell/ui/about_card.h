#pragma once

// The About card under the guide: product, tagline, version, author, support address, web site,
// media back end, the open-source note, the notices document and the rights line with the year.

#include <QWidget>

namespace qvl::shell {

class Core;

class AboutCard : public QWidget {
  Q_OBJECT
 public:
  explicit AboutCard(Core& core, QWidget* parent = nullptr);

  // The maker's web site is one value of the build, the host the update check's pages live on;
  // the support address and the site's pages are made from it.
  static QString siteHost();
  static QString supportAddress();
  // The page the site button opens for the interface language.
  static QString sitePage(const QString& language);
  // Opens the open-source notices with the desktop's handler; nothing when they are not installed.
  static void openNotices(Core& core);
};

}  // namespace qvl::shell
