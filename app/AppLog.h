#pragma once
// The logging category of the window: quiet unless asked for, e.g. with
// QT_LOGGING_RULES="quillmere.app.debug=true".

#include <QLoggingCategory>

namespace qm {
Q_DECLARE_LOGGING_CATEGORY(lcApp)
} // namespace qm
