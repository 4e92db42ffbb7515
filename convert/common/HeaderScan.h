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

// Steps 146 to 178: scan the lines of the message for the four fields; `found`
// holds what earlier lines gave when a large message is scanned in pieces,
// each ending at a line that no folded line continues.
HeaderValues ScanHeaderLines(const QByteArray& text, GuardedSteps& run, HeaderValues found = {});

// Whether all four values are found (the scan stops there).
bool AllFound(const HeaderValues& values);

} // namespace qm
