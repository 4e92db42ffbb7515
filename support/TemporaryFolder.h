#pragma once
#include <QString>

namespace qm {

// The folder for temporary copies of messages: $TEMP when set, otherwise a
// private per-user folder (mode 0700) under the system's temporary location.
// Never ends in a separator (except "/").
QString TemporaryFolder();

// True when the folder exists and this user can create files in it.
bool TemporaryFolderUsable(const QString& folder);

} // namespace qm
