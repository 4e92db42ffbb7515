/*
 * Defines the engine's logging category, with warnings and above enabled by default.
 */
#include "EngineLog.h"

namespace qm {
Q_LOGGING_CATEGORY(lcEngine, "quillmere.engine", QtWarningMsg)
} // namespace qm
