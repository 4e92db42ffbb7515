#pragma once
// Yielding to the window system from a long loop on the window thread. Letting Qt
// process events for every item costs more than the items themselves, so a loop
// calls this object as often as it likes and events are processed only when some
// milliseconds have passed since the last time (and always on the first call).

#include <QElapsedTimer>

namespace qm {

class EventYield {
public:
    // Well below the 50 ms after which a window feels stuck.
    static constexpr int kDefaultIntervalMs = 4;

    explicit EventYield(int intervalMs = kDefaultIntervalMs) : intervalMs_(intervalMs) {}

    // Processes pending events when they are due.
    void operator()()
    {
        if (timer_.isValid() && !timer_.hasExpired(intervalMs_))
            return;
        now();
    }

    // Processes pending events at once.
    void now();

private:
    QElapsedTimer timer_;
    int intervalMs_;
};

} // namespace qm
