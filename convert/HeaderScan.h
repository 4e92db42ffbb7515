#pragma once
// Finding the Subject, From, To and Date fields of a message, for the header
// block its preparation inserts.

#include <QByteArray>

namespace qm {

class GuardedSteps;

// The four header values, each the whole (unfolded) field line, name included.
struct HeaderValues {
    QByteArray subject;
    QByteArray from;
    QByteArray to;
    QByteArray date;
};

// Steps 146 to 178: scan the lines of the message for the four fields.
HeaderValues ScanHeaderLines(const QByteArray& text, GuardedSteps& run);

} // namespace qm
