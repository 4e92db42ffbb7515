#include "TemporaryCopy.h"

#include "ConvertLog.h"

#include "support/FileUtils.h"
#include "support/PathUtils.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// Names tried before giving up: far more than runs a user can have at once.
constexpr int kMaxNames = 200;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

Identity identityOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

enum class Attempt { Taken, TryNext };

// Opens one candidate name. Taken: fd holds the locked file, its old content
// still there.
Attempt tryName(const QString& candidate, const Identity& input, FileDescriptor& fd)
{
    const QByteArray p = native(candidate);
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd = FileDescriptor::open(p, flags, 0600);
    if (!fd.valid() && errno == ELOOP) {
        // A symbolic link in our place: remove the link itself, never what it
        // points to, and take the name.
        ::unlink(p.constData());
        fd = FileDescriptor::open(p, flags, 0600);
    }
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == EROFS ||
            error == ENOSPC || error == EDQUOT)
            raiseErrno(error, candidate); // no other name in this folder would do better
        return Attempt::TryNext;          // a folder, another user's file, ...
    }
    struct stat st;
    const bool usable = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                        st.st_nlink == 1 &&
                        !(input.known && st.st_dev == input.device && st.st_ino == input.inode);
    if (!usable) {
        fd.close();
        return Attempt::TryNext;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        fd.close(); // another live run is using it
        return Attempt::TryNext;
    }
    // Other lock failures (a file system without locks) leave the copy unlocked.
    // The old content is overwritten by the copy, which then cuts the file to
    // its length: emptying it here would make the file system write it out at once.
    ::fchmod(fd.get(), 0600); // readable by its owner only, also when an older copy was not
    return Attempt::Taken;
}

} // namespace

QString AlternativeTemporaryName(const QString& path, int n)
{
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("~%1").arg(n);
    if (dot <= 0)
        return path + suffix;
    const qsizetype at = path.size() - (name.size() - dot);
    return path.left(at) + suffix + path.mid(at);
}

TemporaryCopy::~TemporaryCopy() { Release(); }

void TemporaryCopy::Release()
{
    if (fd_.valid()) {
        ::flock(fd_.get(), LOCK_UN);
        fd_.close();
    }
}

void TemporaryCopy::Remove()
{
    if (fd_.valid())
        ::unlink(native(path_).constData());
    Release();
}

void TemporaryCopy::Take(const QString& path, const QString& inputPath)
{
    Release();
    path_ = path;
    takeFailure_.reset();
    try {
        if (path.isEmpty())
            raise(err::FileNotFound);
        const Identity input = identityOf(inputPath);
        for (int n = 1; n <= kMaxNames; ++n) {
            const QString candidate = n == 1 ? path : AlternativeTemporaryName(path, n);
            FileDescriptor fd;
            if (tryName(candidate, input, fd) == Attempt::Taken) {
                if (n > 1)
                    qCDebug(lcConvert) << "The temporary copy is" << candidate << "in place of" << path << "(in use or not ours)";
                fd_ = std::move(fd);
                path_ = candidate;
                return;
            }
        }
        raise(err::PathFileAccess, path);
    } catch (const Failure& failure) {
        takeFailure_ = failure;
        throw;
    }
}

void TemporaryCopy::CopyFrom(const QString& inputPath)
{
    if (!fd_.valid())
        raise(takeFailure_ ? *takeFailure_ : makeFailure(err::PathFileAccess, path_));
    if (inputPath.isEmpty())
        raise(err::FileNotFound);
    const FileDescriptor in = FileDescriptor::open(native(inputPath), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!in.valid())
        raiseErrno(errno, inputPath);
    struct stat st;
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        raise(Failure{err::PathFileAccess,
                      (folder ? QStringLiteral("The input is a folder, not a message file: %1")
                              : QStringLiteral("The input is not a regular file: %1"))
                          .arg(inputPath)});
    }
    // A copy that fails half-way leaves an empty file, not part of a message.
    const auto fail = [&](int error, const QString& path) {
        ::ftruncate(fd_.get(), 0);
        raiseErrno(error, path);
    };
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0)
        fail(errno, path_);
    bool readFailed = false;
    const qint64 copied = CopyAllBytes(in.get(), fd_.get(), readFailed);
    if (copied < 0)
        fail(errno, readFailed ? inputPath : path_);
    if (::ftruncate(fd_.get(), off_t(copied)) != 0)
        fail(errno, path_);
}

void TemporaryCopy::CopyWith(const std::function<void(int fd)>& write)
{
    if (!fd_.valid())
        raise(takeFailure_ ? *takeFailure_ : makeFailure(err::PathFileAccess, path_));
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0 || ::ftruncate(fd_.get(), 0) != 0)
        raiseErrno(errno, path_);
    try {
        write(fd_.get());
    } catch (const Failure&) {
        ::ftruncate(fd_.get(), 0);
        throw;
    }
    const off_t end = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_.get(), end) != 0) {
        const int error = errno;
        ::ftruncate(fd_.get(), 0);
        raiseErrno(error, path_);
    }
}

void TemporaryCopy::CopyFromBytes(const QByteArray& bytes)
{
    if (!fd_.valid())
        raise(takeFailure_ ? *takeFailure_ : makeFailure(err::PathFileAccess, path_));
    const auto fail = [&](int error) {
        ::ftruncate(fd_.get(), 0);
        raiseErrno(error, path_);
    };
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0)
        fail(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        done += n;
    }
    if (::ftruncate(fd_.get(), off_t(bytes.size())) != 0)
        fail(errno);
}

} // namespace qm
