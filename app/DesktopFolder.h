#pragma once
#include <QString>

namespace qm {

// The user's desktop folder followed by the separator. Raises failure 5 when the
// desktop folder cannot be found.
QString GetDesktopFolder();

} // namespace qm
