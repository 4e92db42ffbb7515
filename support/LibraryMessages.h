#pragma once
// What libraries write to standard error of their own accord (libpng's
// "libpng error: ..." for a broken picture, GLib's and GMime's warnings)
// becomes messages of the category "quillmere.libraries", which are shown only
// when asked for (quillmere-convert -v, or QT_LOGGING_RULES); the program's own
// words keep the real standard error. A process of the program started by
// another one gets that real standard error too.

#include <QLoggingCategory>

namespace qm {

Q_DECLARE_LOGGING_CATEGORY(lcLibraries)

// Takes over file descriptor 2 for the libraries' lines; once per process.
void CaptureLibraryMessages();

// Ends the process at once, without the teardown of its libraries: what
// libraries wrote last (a worker's last broken picture) is logged and the
// standard streams are flushed first. A normal exit does the same logging.
[[noreturn]] void EndProcessNow(int status);

// The standard error the program's own words go to: the real one, also after
// the capture.
int ProgramStandardError();

// For a child process (QProcess::setChildProcessModifier): its standard error
// is the real one, not the capture of its parent.
void GiveChildProgramStandardError();

} // namespace qm
