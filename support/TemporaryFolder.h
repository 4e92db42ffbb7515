#pragma once
#include <QString>

namespace qm {

// The folder for temporary copies of messages: $TEMP when set, otherwise a
// private per-user folder (mode 0700) under the system's temporary location.
// Never ends in a separator (except "/").
QString TemporaryFolder();

} // namespace qm
