/*
 * Turns error numbers and errno values into failures carrying a standard description, optionally
 * followed by a path. The failures are raised by throwing them as values. failureFromErrno maps
 * groups of related errno values onto one program number, and anything unlisted falls back to the
 * path/file access error.
 */
#include "Failure.h"

#include <cerrno>

namespace qm {

QString standardDescription(int number)
{
    switch (number) {
    case err::InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case err::OutOfMemory: return QStringLiteral("Out of memory");
    case err::DivisionByZero: return QStringLiteral("Division by zero");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::DiskFull: return QStringLiteral("Disk full");
    case err::FileNameTooLong: return QStringLiteral("File name too long");
    case err::PermissionDenied: return QStringLiteral("Permission denied");
    case err::PathFileAccess: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    case err::CannotCreateObject: return QStringLiteral("Can't create object");
    case err::NoSuchMember: return QStringLiteral("Object doesn't support this property or method");
    case err::NamedArgumentNotFound: return QStringLiteral("Named argument not found");
    case err::FileNameBufferTooSmall:
        return QStringLiteral("The file name buffer is too small for the selected files");
    // Numbers without a case, such as 91 or 424, get an empty description.
    default: return {};
    }
}

Failure makeFailure(int number, const QString& path)
{
    QString text = standardDescription(number);
    // With number 53 and path /tmp/a the text is "File not found: /tmp/a". An unknown number with
    // that path gives ": /tmp/a".
    if (!path.isEmpty())
        text += QStringLiteral(": ") + path;
    return Failure{number, text};
}

// The exception object is the Failure value itself, not a pointer.
void raise(const Failure& failure) { throw failure; }

void raise(int number, const QString& path) { throw makeFailure(number, path); }

Failure failureFromErrno(int errnoValue, const QString& path)
{
    switch (errnoValue) {
    case ENOENT: return makeFailure(err::FileNotFound, path);
    case EACCES:
    case EPERM:
    case EROFS: return makeFailure(err::PermissionDenied, path);
    case ENOTDIR:
    // ELOOP, as from a cycle of symbolic links, is reported as path not found, like ENOTDIR.
    case ELOOP: return makeFailure(err::PathNotFound, path);
    case ENAMETOOLONG: return makeFailure(err::FileNameTooLong, path);
    case ENOSPC:
    case EDQUOT: return makeFailure(err::DiskFull, path);
    case ENOMEM: return makeFailure(err::OutOfMemory, path);
    // Any errno not listed, EIO for example, becomes 75, the path/file access error.
    default: return makeFailure(err::PathFileAccess, path);
    }
}

void raiseErrno(int errnoValue, const QString& path) { throw failureFromErrno(errnoValue, path); }

} // namespace qm
