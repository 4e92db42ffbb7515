#include "FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

FileDescriptor FileDescriptor::open(const QByteArray& path, int flags, mode_t mode)
{
    int fd;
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
        if (got == 0)
            return true;
        out.append(buffer, got);
    }
}

} // namespace qm
