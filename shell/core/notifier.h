#pragma once

#include <QString>

namespace qvl::shell {

// Posts a desktop notification through org.freedesktop.Notifications on the session bus. Returns
// at once; no bus, no service or a refusal shows nothing and reports nothing. The body is escaped:
// servers may read it as markup, and it carries file names.
void postDesktopNotification(const QString& title, const QString& body);

}  // namespace qvl::shell
