#pragma once
// How one entry of a quillmere-convert batch went: its failures as values
// (number, step, description), the same the window shows in its boxes.

#include "support/MessageBoxes.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>

namespace qm {

struct EntryOutcome {
    QList<FailureReport> failures; // empty when converted
    qint64 milliseconds = 0;
    // The load file's rows of its messages (LoadFile.h), as JSON objects.
    QJsonArray rows;
    qint64 nextStamp = 0; // a combined document with stamps: the number its next page would get
    bool alive = false;   // not an outcome: the worker is still at work on a long entry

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
