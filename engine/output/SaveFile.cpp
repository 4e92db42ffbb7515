#include "SaveFile.h"

#include "support/Failure.h"
#include "support/RemoveIfKilled.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace qm::engine {

namespace {

// What a newly created file gets: read and write for all, less the user's umask.
QFile::Permissions newFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFile::Permissions permissions;
    const mode_t mode = 0666 & ~mask;
    if (mode & S_IRUSR) permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR) permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP) permissions |= QFile::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFile::WriteGroup;
    if (mode & S_IROTH) permissions |= QFile::ReadOther;
    if (mode & S_IWOTH) permissions |= QFile::WriteOther;
    return permissions;
}

// A full disk and a name too long say so; every other failure of writing or
// renaming is an access error, as before.
Failure saveFailure(int error, const QString& path)
{
    switch (error) {
    case EACCES:
    case EPERM: return makeFailure(err::PermissionDenied, path);
    case ENOSPC:
    case EDQUOT:
    case ENAMETOOLONG: return failureFromErrno(error, path);
    default: return makeFailure(err::PathFileAccess, path);
    }
}

} // namespace

void SaveFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& write)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (path.isEmpty() || !folder.exists() || !folder.isDir())
        raise(err::PathNotFound, path);
    if (target.isDir())
        raise(err::PathFileAccess, path);

    // Written beside the target under a temporary name, then renamed over it: a
    // failed save never leaves a half-written file, and an old one stays whole
    // until the new one is complete. There is no flush to disk per file: a
    // document can always be made again from its message, and waiting for the
    // disk made every save several times slower.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.quillmere-XXXXXX.tmp"));
    errno = 0;
    if (!file.open()) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS || !folder.isWritable())
            raise(err::PermissionDenied, path);
        raise(err::PathFileAccess, path);
    }
    const RemoveIfKilled halfWritten(QFile::encodeName(file.fileName()));
    // A read-only result is replaced like any other (replacing a name needs
    // permission on the folder, not on the file) and the new one keeps its
    // permissions, so it stays read-only.
    struct stat existing;
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0)
        ::fchmod(file.handle(), existing.st_mode & 07777); // a replaced result keeps its permissions
    else
        file.setPermissions(newFilePermissions());
    errno = 0;
    try {
        write(file);
    } catch (const Failure&) {
        if (errno != 0) // the file could not take the bytes (a full disk, say)
            raise(saveFailure(errno, path));
        throw;
    }
    if (!file.flush())
        raise(saveFailure(errno, path));
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        raise(saveFailure(errno, path));
    file.setAutoRemove(false); // it carries the target's name now
}

} // namespace qm::engine
