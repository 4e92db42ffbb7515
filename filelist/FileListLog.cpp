/*
 * Defines the file list log category, showing warnings and above by default.
 */
#include "FileListLog.h"

namespace qm {
Q_LOGGING_CATEGORY(lcFileList, "quillmere.filelist", QtWarningMsg)
} // namespace qm
