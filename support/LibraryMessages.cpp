#include "LibraryMessages.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qm {

Q_LOGGING_CATEGORY(lcLibraries, "quillmere.libraries", QtWarningMsg)

namespace {

std::atomic<int> programStandardError{STDERR_FILENO};

// What the exit waits for: the reader at the end of the capture. It lives as
// long as the process, since the reader may still run while the process exits.
struct Capture {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};
Capture* capture = nullptr;

// Reads the libraries' lines until the capture's writing end is closed.
void readLines(int fd, Capture* state)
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
    if (!pending.trimmed().isEmpty())
        qCInfo(lcLibraries, "%s", pending.trimmed().constData());
    const std::lock_guard lock(state->mutex);
    state->done = true;
    state->finished.notify_all();
}

// Standard error goes back to the real one, which closes the capture's
// writing end: the reader logs what is left up to there. A child that kept
// that end open would hold it: it gets a second.
void finishCapture()
{
    if (!capture)
        return;
    ::dup2(programStandardError, STDERR_FILENO);
    std::unique_lock lock(capture->mutex);
    capture->finished.wait_for(lock, std::chrono::seconds(1), [] { return capture->done; });
}

} // namespace

void EndProcessNow(int status)
{
    finishCapture();
    std::fflush(nullptr);
    std::_Exit(status);
}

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
    // The category exists before the exit handler is registered, so it is
    // still there while the handler drains the capture.
    lcLibraries();
    capture = new Capture;
    std::thread(readLines, ends[0], capture).detach();
    std::atexit(finishCapture);
}

int ProgramStandardError() { return programStandardError; }

void GiveChildProgramStandardError()
{
    if (programStandardError != STDERR_FILENO)
        ::dup2(programStandardError, STDERR_FILENO);
}

} // namespace qm
