/*
 * Keeps a fixed table of paths that a signal handler unlinks before re-raising the signal. Each
 * RemoveIfKilled object claims a free slot while it lives.
 */
#include "RemoveIfKilled.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace qm {

namespace {

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
// The table is static and fixed in size, so the handler reads it without allocating or locking.
Slot remembered[16];

// Only calls that are safe in a signal handler: unlink, then the default action.
void removeAndEnd(int signal)
{
    for (Slot& slot : remembered)
        if (slot.used.load())
            ::unlink(slot.path);
    // The default action is restored first, so the re-raised signal ends the process with its own
    // status.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

RemoveIfKilled::RemoveIfKilled(const QByteArray& nativePath)
{
    // A path this long is not remembered, and slot_ stays -1.
    if (nativePath.size() >= PATH_MAX)
        return;
    for (int i = 0; i < 16; ++i) {
        Slot& slot = remembered[i];
        if (slot.used.load())
            continue;
        // The copy includes the terminating NUL that unlink needs.
        std::memcpy(slot.path, nativePath.constData(), size_t(nativePath.size()) + 1);
        // The slot is marked used only after the copy, so the handler never reads a half-written
        // path.
        slot.used.store(true);
        slot_ = i;
        return;
    }
}

RemoveIfKilled::~RemoveIfKilled()
{
    if (slot_ >= 0)
        remembered[slot_].used.store(false);
}

void RemoveRememberedFilesWhenStopped()
{
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace qm
