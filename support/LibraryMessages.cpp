#include "LibraryMessages.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <thread>
#include <unistd.h>

namespace qm {

Q_LOGGING_CATEGORY(lcLibraries, "quillmere.libraries", QtWarningMsg)

namespace {

std::atomic<int> programStandardError{STDERR_FILENO};

// Reads the libraries' lines for the life of the process.
void readLines(int fd)
{
    QByteArray pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk, qsizetype(n));
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (!line.isEmpty())
                qCInfo(lcLibraries, "%s", line.constData());
        }
        if (pending.size() > 65536) { // a library that never ends its line
            qCInfo(lcLibraries, "%s", pending.constData());
            pending.clear();
        }
    }
}

} // namespace

void CaptureLibraryMessages()
{
    static std::atomic<bool> captured{false};
    if (captured.exchange(true))
        return;
    int ends[2];
    const int real = ::dup(STDERR_FILENO);
    if (real < 0 || ::pipe(ends) != 0)
        return;
    programStandardError = real;
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    std::thread(readLines, ends[0]).detach();
}

int ProgramStandardError() { return programStandardError; }

void GiveChildProgramStandardError()
{
    if (programStandardError != STDERR_FILENO)
        ::dup2(programStandardError, STDERR_FILENO);
}

} // namespace qm
