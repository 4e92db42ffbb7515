#include "ReadFileToString.h"

#include "support/ApplicationError.h"
#include "support/Failure.h"
#include "support/FileDescriptor.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// A file opened by one step and closed by a later one; closed at the end of
// the scope when a step in between fails.
class Handle {
public:
    void open(const QString& path)
    {
        fd_ = FileDescriptor::open(QFile::encodeName(path), O_RDONLY);
        if (!fd_.valid())
            raiseErrno(errno, path);
    }
    int fd(const QString& path) const
    {
        if (!fd_.valid())
            raise(err::InvalidCall, path); // the handle never opened
        return fd_.get();
    }
    void close(const QString& path)
    {
        if (!fd_.closeChecked())
            raiseErrno(errno, path);
    }

private:
    FileDescriptor fd_;
};

// Reads up to size bytes from the start of the file into buffer; returns the count.
qsizetype readAt(int fd, char* buffer, qsizetype size, const QString& path)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(size - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno, path);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 fileSize(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        raiseErrno(errno, path);
    return st.st_size;
}

} // namespace

QByteArray ReadFileToString(const QString& path, MessageBoxes& boxes, bool* asInFile)
{
    if (asInFile)
        *asInFile = false;
    bool whole = false; // every byte of the file read as it is
    GuardedSteps op(boxes, QString::fromUtf16(location::ReadFileToString), path);
    QByteArray text;
    Handle first;
    Handle second;
    char start[2] = {0, 0};
    qsizetype startLength = -1; // nothing read yet
    qint64 size = 0;

    if (op.test(100, [&] { return !FileExists(path); }))
        return {};
    if (!op.test(102, [&] { return (size = fileSize(path)) > 0; }))
        return QByteArrayLiteral("empty file");
    op.step(104, [&] { first.open(path); });
    op.step(106, [&] { second.open(path); });
    op.step(108, [&] { startLength = readAt(first.fd(path), start, 2, path); });
    // Only a real byte-order mark makes the file UTF-16: FF FE little-endian,
    // FE FF big-endian. Any other file, whatever its first byte, is bytes.
    const auto bom = [&] {
        if (startLength < 0)
            raise(err::PathFileAccess, path); // no first character to look at
        return startLength == 2 && ((uchar(start[0]) == 0xFF && uchar(start[1]) == 0xFE) ||
                                    (uchar(start[0]) == 0xFE && uchar(start[1]) == 0xFF));
    };
    if (op.test(110, bom)) {
        op.step(112, [&] {
            QByteArray raw(size, Qt::Uninitialized);
            raw.truncate(readAt(second.fd(path), raw.data(), size, path));
            const bool bigEndian = raw.startsWith("\xFE\xFF");
            QStringDecoder decode(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                                  QStringConverter::Flag::Stateless);
            // The mark says how to read the text; it is not part of the message.
            text = QString(decode(QByteArrayView(raw).sliced(2))).toUtf8();
        });
    } else {
        op.step(114, [&] { text = QByteArray(size, '\0'); });
        op.step(116, [&] {
            const qsizetype got = readAt(second.fd(path), text.data(), text.size(), path);
            text.truncate(got);
            whole = got == size;
        });
    }
    const bool firstClosed = op.step(118, [&] { first.close(path); });
    const bool secondClosed = op.step(120, [&] { second.close(path); });
    if (asInFile)
        *asInFile = whole && firstClosed && secondClosed;
    return text;
}

} // namespace qm
