#pragma once
// The logging category of the support routines: quiet unless asked for, e.g. with
// QT_LOGGING_RULES="quillmere.support.debug=true".

#include <QLoggingCategory>

namespace qm {
Q_DECLARE_LOGGING_CATEGORY(lcSupport)
} // namespace qm
