#pragma once
// The program's help page: the README as one HTML page. The build puts it beside
// the program; installing puts it in share/doc/quillmere/ of the installed tree,
// which the program finds from its own folder, so a moved tree still finds it.

#include <QString>
#include <QUrl>

namespace qm {

inline constexpr char16_t kHelpPageName[] = u"README.html";

// The page's path for a program folder, or an empty string when there is none.
QString HelpPagePath(const QString& programFolder);

// The page as an address to open, or an empty address when there is none.
QUrl HelpPageUrl(const QString& programFolder);

} // namespace qm
