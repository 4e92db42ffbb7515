/*
 * Wraps a POSIX file descriptor that is closed at most once, and reads or writes whole ranges by
 * looping over partial transfers. Each loop retries calls interrupted by a signal (EINTR) and
 * stops on any other error. The range reads treat reaching end of file before the requested length
 * as failure.
 */
#include "FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

FileDescriptor FileDescriptor::open(const QByteArray& path, int flags, mode_t mode)
{
    int fd;
    // O_CLOEXEC is always added, so the descriptor is not inherited across exec. A failed open
    // stores -1, and errno is left as open set it.
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

void FileDescriptor::close()
{
    if (fd_ >= 0) {
        const int errnoBefore = errno; // a destructor must not disturb the caller's errno
        ::close(std::exchange(fd_, -1)); // not retried: on Linux the descriptor is gone even on EINTR
        errno = errnoBefore;
    }
}

bool FileDescriptor::closeChecked()
{
    // Unlike close, this reports whether closing succeeded and leaves errno as close set it. The
    // descriptor counts as closed either way.
    return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0;
}

bool ReadAllBytes(int fd, QByteArray& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // End of file ends the read successfully. Bytes already appended stay in out if a later
        // read fails.
        if (got == 0)
            return true;
        out.append(buffer, got);
    }
}

bool ReadAt(int fd, QByteArray& into, qint64 offset, qint64 length)
{
    // The buffer is resized to length before reading. On failure it keeps that size with partial
    // contents.
    into.resize(qsizetype(length));
    return ReadAt(fd, into.data(), offset, length);
}

bool ReadAt(int fd, char* into, qint64 offset, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        const ssize_t n = ::pread(fd, into + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return means end of file came first. For example, 100 bytes asked at offset 950
        // of a 1000-byte file gets 50, then 0, and fails.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool WriteAt(int fd, const QByteArray& bytes, qint64 offset)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot go on without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace qm
