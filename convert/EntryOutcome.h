#pragma once
// How one entry of a quillmere-convert batch went: its failures as values
// (number, step, description), the same the window shows in its boxes.

#include "support/MessageBoxes.h"

#include <QList>
#include <QStringList>

namespace qm {

struct EntryOutcome {
    QList<FailureReport> failures; // empty when converted
    qint64 milliseconds = 0;

    // The failures' descriptions, each once, in order.
    QStringList reasons() const
    {
        QStringList out;
        for (const FailureReport& f : failures)
            if (!out.contains(f.failure.description))
                out << f.failure.description;
        return out;
    }
};

} // namespace qm
