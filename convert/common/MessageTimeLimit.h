#pragma once
// How long one message may take, in the window and in quillmere-convert's
// workers: past it the process working on it is stopped (and started afresh
// for the next message), and the message fails with TookLongerThan. A message
// built to take hours, or a fault that loops, then costs one message, never
// the batch.

#include <QString>

namespace qm {

inline constexpr int DefaultMessageTimeoutSeconds = 120;

// The reason a message that ran out of time fails with.
inline QString TookLongerThan(int seconds)
{
    return QStringLiteral("took longer than %1 s").arg(seconds);
}

} // namespace qm
