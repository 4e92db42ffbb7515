#pragma once
// The logging category of the document engine (reading messages, writing RTF):
// quiet unless asked for, e.g. with
// QT_LOGGING_RULES="quillmere.engine.debug=true".

#include <QLoggingCategory>

namespace qm {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
} // namespace qm
