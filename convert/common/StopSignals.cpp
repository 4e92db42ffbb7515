/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal stopRequested. The constructor opens a
 * non-blocking pipe, watches its read end with a socket notifier and installs a handler that
 * records the first signal and writes one byte to the pipe. The notifier's slot drains the pipe
 * and emits the recorded signal. The destructor restores the saved handlers before closing the
 * pipe.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr int kStopping[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t firstSignal = 0;
int wakeFds[2] = {-1, -1};
struct sigaction before[3];

// Runs inside the signal handler, so it only sets a sig_atomic_t and calls write, restoring errno
// for the interrupted code.
void noteStop(int signal)
{
    if (firstSignal == 0)
        firstSignal = signal;
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals()
{
    firstSignal = 0;
    // When pipe2 fails, no handler is installed and notifier_ stays empty, so the destructor does
    // nothing.
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
        }
        emit stopRequested(int(firstSignal));
    });
    struct sigaction action = {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kStopping[i], &action, &before[i]);
}

StopSignals::~StopSignals()
{
    if (!notifier_)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kStopping[i], &before[i], nullptr);
    notifier_.reset();
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

int StopSignals::received() { return int(firstSignal); }

bool EndWithParent(long parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The coordinator may have ended before the line above took effect.
    return parent <= 0 || ::getppid() == pid_t(parent);
}

} // namespace qm
