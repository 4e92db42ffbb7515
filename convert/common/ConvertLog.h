#pragma once
// The logging category of the conversion of messages: quiet unless asked for, e.g.
// with QT_LOGGING_RULES="quillmere.convert.debug=true".

#include <QLoggingCategory>

namespace qm {
Q_DECLARE_LOGGING_CATEGORY(lcConvert)
} // namespace qm
