#pragma once
// One open file descriptor, closed exactly once by its owner. Opening adds
// O_CLOEXEC (a program started later never inherits it) and retries when a
// signal interrupts the call.

#include <QByteArray>

#include <sys/types.h>
#include <utility>

namespace qm {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }

    // Opens `path` (a native path); invalid with errno set when it fails.
    static FileDescriptor open(const QByteArray& path, int flags, mode_t mode = 0);

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up to a new owner.
    int release() { return std::exchange(fd_, -1); }
    void close();
    // Closes now and tells whether the close went well (errno set when not):
    // for a file just written, whose last write a failing close may report.
    bool closeChecked();

private:
    int fd_ = -1;
};

// Reads from fd until its end into `out` (appending); retries interrupted reads.
// False with errno set on a read error.
bool ReadAllBytes(int fd, QByteArray& out);

// Reads exactly `length` bytes at `offset` into `into` (resized to them), or
// writes all of `bytes` at `offset`, without moving the file's position;
// retries interrupted calls. False on an error (errno set) or an early end.
bool ReadAt(int fd, QByteArray& into, qint64 offset, qint64 length);
bool ReadAt(int fd, char* into, qint64 offset, qint64 length);
bool WriteAt(int fd, const QByteArray& bytes, qint64 offset);

} // namespace qm
