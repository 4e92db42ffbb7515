#pragma once
// Preparing a message for the document engine: read the temporary copy, find its
// Subject, From, To and Date, and insert them as a visible block right after the
// HTML body start tag. Step numbers are those of the conversion run.

#include <QByteArray>
#include <QString>

namespace qm {

class GuardedSteps;
class MessageBoxes;

// The file's bytes; "" for a missing file, "empty file" for a 0-byte file; a file
// with a UTF-16 byte-order mark comes back as UTF-8. Reports its own failures
// (location ReadFileToString, with the path).
QByteArray ReadFileToString(const QString& path, MessageBoxes& boxes);

// The four header values, each the whole (unfolded) field line, name included.
struct HeaderValues {
    QByteArray subject;
    QByteArray from;
    QByteArray to;
    QByteArray date;
};

// Steps 146 to 178: scan the lines of the message for the four fields.
HeaderValues ScanHeaderLines(const QByteArray& text, GuardedSteps& run);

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
