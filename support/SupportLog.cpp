/*
 * Defines the support routines' logging category.
 */
#include "SupportLog.h"

namespace qm {
// QtWarningMsg hides debug and info messages unless logging rules enable them.
Q_LOGGING_CATEGORY(lcSupport, "quillmere.support", QtWarningMsg)
} // namespace qm
