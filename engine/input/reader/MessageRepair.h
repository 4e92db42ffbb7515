#pragma once
// Mends the layout of a message before GMime reads it, the way mail readers
// read such messages:
// - a byte order mark is skipped;
// - blank lines and spaces before the first header field are skipped;
// - a header followed at once by body text (no empty line between) keeps that
//   text as its body: an empty line goes in before the first line that is not a
//   header field, in the message's own header and in each attached message's.
// Positions in the mended bytes map back to the bytes as given, so a caller can
// find a part in the file it read.

#include <QByteArray>

#include <vector>

namespace qm::engine::reader {

class MessageRepair {
public:
    explicit MessageRepair(QByteArray given);

    // The bytes GMime reads.
    const QByteArray& bytes() const { return bytes_; }
    // The bytes as given, without a byte order mark: what shows when the file
    // turns out not to be a message.
    const QByteArray& text() const { return text_; }
    // Whether bytes() are the bytes as given.
    bool unchanged() const { return skipped_ == 0 && insertions_.empty(); }
    // Where a position of bytes() lies in the bytes as given.
    qsizetype toGiven(qsizetype position) const;

private:
    struct Insertion {
        qsizetype at;     // position in the mended bytes
        qsizetype length; // bytes inserted there
    };
    QByteArray bytes_;
    QByteArray text_;
    qsizetype skipped_ = 0; // bytes left out at the start
    std::vector<Insertion> insertions_;
};

// A file judged in pieces: whether the mending above would change the part of
// it in a window of its bytes. The window owns the "rfc822" found in
// [ownBegin, ownEnd); the bytes around them are there to look back to the
// start of their line and ahead to the end of the header after them.
struct RepairWindow {
    qsizetype ownBegin = 0;
    qsizetype ownEnd = 0;
    bool atFileStart = false; // the window begins the file: its header is judged too
    bool atFileEnd = false;
};
enum class RepairVerdict {
    Unchanged,
    Mended,
    Unsure, // the window is too small to tell, or the file is no message
};
RepairVerdict repairWithin(const QByteArray& window, const RepairWindow& place);

// Whether the bytes start like a message: an mbox "From " line or a header
// field ("Name: value").
bool beginsLikeMessage(const QByteArray& bytes);

// Whether the line is a header field: a name of printable characters, then a
// colon (spaces before it tolerated, as GMime does).
bool isHeaderFieldLine(const QByteArray& line);

} // namespace qm::engine::reader
