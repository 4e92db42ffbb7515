#include "AppLog.h"

namespace qm {
Q_LOGGING_CATEGORY(lcApp, "quillmere.app", QtWarningMsg)
} // namespace qm
