#pragma once
// Preparing a message for the document engine: read the temporary copy, find its
// Subject, From, To and Date, and insert them as a visible block right after the
// HTML body start tag. Step numbers are those of the conversion run.

#include "HeaderScan.h"

#include <QByteArray>
#include <QString>

namespace qm {

class GuardedSteps;

// The text and where the header block goes into it (at < 0: nowhere).
struct PreparedText {
    QByteArray text;
    qsizetype at = -1;
    QByteArray block;
    QByteArray joined() const;
};

// Steps 180 to 188: where the header block goes (after the body start tag of
// the HTML the engine shows); the text unchanged when there is no such tag, and
// empty when making the block failed.
PreparedText PlaceHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run);

// The same, joined into one text.
QByteArray InsertHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run);

// Steps 144 to 190 on the temporary file: read, scan, insert, write back.
void PrepareMessage(const QString& temporaryPath, GuardedSteps& run);

} // namespace qm
