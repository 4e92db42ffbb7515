/*
 * Defines the conversion logging category; warnings and above show by default.
 */
#include "ConvertLog.h"

namespace qm {
Q_LOGGING_CATEGORY(lcConvert, "quillmere.convert", QtWarningMsg)
} // namespace qm
