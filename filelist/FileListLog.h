#pragma once
// The logging category of the file list: quiet unless asked for, e.g. with
// QT_LOGGING_RULES="quillmere.filelist.debug=true".

#include <QLoggingCategory>

namespace qm {
Q_DECLARE_LOGGING_CATEGORY(lcFileList)
} // namespace qm
