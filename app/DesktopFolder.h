#pragma once
#include <QString>

namespace qm {

// The user's desktop folder followed by one separator; the home folder when there
// is no desktop folder (many systems have none). Never raises.
QString GetDesktopFolder();

} // namespace qm
