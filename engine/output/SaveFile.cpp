#include "SaveFile.h"

#include "support/Failure.h"
#include "support/RemoveIfKilled.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::engine {

namespace {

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

// A new file beside the target, under a name no other file has (created, never
// opened when it exists, and never through a symbolic link). New files get read
// and write for all less the user's umask, as the system applies it; -1 with
// errno set when no name can be taken.
int createTemporary(const QString& folder, mode_t mode, QByteArray& name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray prefix = QFile::encodeName(folder) + "/.quillmere-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random(6, Qt::Uninitialized);
        for (char& c : random)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        name = prefix + random + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void SaveFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& write)
{
    if (path.isEmpty())
        raise(err::PathNotFound, path);
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray target = QFile::encodeName(path);
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        raise(err::PathNotFound, path);
    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        raise(err::PathFileAccess, path);

    // Written beside the target under a temporary name, then renamed over it: a
    // failed save never leaves a half-written file, and an old one stays whole
    // until the new one is complete. There is no flush to disk per file: a
    // document can always be made again from its message, and waiting for the
    // disk made every save several times slower.
    QByteArray temporary;
    const int fd = createTemporary(folder, replacing ? 0600 : 0666, temporary);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS ||
            ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            raise(err::PermissionDenied, path);
        raise(err::PathFileAccess, path);
    }
    struct RemoveUnlessRenamed {
        const QByteArray& name;
        bool renamed = false;
        ~RemoveUnlessRenamed()
        {
            if (!renamed)
                ::unlink(name.constData());
        }
    } removeUnlessRenamed{temporary};
    const RemoveIfKilled halfWritten(temporary);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        raise(err::PathFileAccess, path);
    }
    // A read-only result is replaced like any other (replacing a name needs
    // permission on the folder, not on the file) and the new one keeps its
    // permissions, so it stays read-only.
    if (replacing)
        ::fchmod(fd, existing.st_mode & 07777);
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
    if (::rename(temporary.constData(), target.constData()) != 0)
        raise(saveFailure(errno, path));
    removeUnlessRenamed.renamed = true; // it carries the target's name now
}

} // namespace qm::engine
