#pragma once
// Deciding what a file holds: a MIME message (parsed by GMime), an HTML page, or
// plain text.

#include "GMimeSupport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

namespace qm::engine::reader {

// A parsed message and the stream its parts read from. Without a source stream
// of its own the parts read `bytes` where they are (no copy): the bytes must
// outlive the ParsedMessage.
class ParsedMessage {
public:
    ParsedMessage() = default;
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;
    ParsedMessage(ParsedMessage&& other) noexcept;
    ParsedMessage& operator=(ParsedMessage&& other) = delete;
    ~ParsedMessage();

    GMimeMessage* get() const { return message_.get(); }
    explicit operator bool() const { return bool(message_); }
    // Whether parts past the budget were left out (the parser read the message
    // only up to the boundary line that would have begun one too many).
    bool partsLeftOut() const { return partsLeftOut_; }

private:
    friend ParsedMessage parseMessage(const QByteArray& bytes, GMimeStream* source);
    friend ParsedMessage parseMessageStream(GMimeStream* source, qsizetype budgetEnd);
    // Parses the message from `stream` (already cut at the part budget's end).
    void construct(GRef<GMimeStream> stream, qsizetype budgetEnd);
    GRef<GMimeMessage> message_;
    GRef<GMimeStream> stream_;
    GByteArray* borrowed_ = nullptr; // wraps the caller's bytes; never frees them
    bool partsLeftOut_ = false;
};

// GMime keeps a few kilobytes for every part, and a message of a few megabytes
// can hold a million empty ones: the parser reads no more than this many
// boundary lines.
inline constexpr int MaxBoundaryLines = 10000;

// Counts the boundary lines of a message, line by line, so a file can be
// judged in pieces: the boundaries it declares ("boundary=" in any of its
// header fields) and the lines that begin with "--" and one of them.
class BoundaryBudget {
public:
    explicit BoundaryBudget(int budget = MaxBoundaryLines) : budget_(budget) {}
    // One line, without its line feed: whether it is the boundary line past the
    // budget. `mayDeclare` false: the caller knows the line declares no boundary.
    bool pastBudget(QByteArrayView line, bool mayDeclare = true);

private:
    QSet<QByteArray> boundaries_;
    int lines_ = 0;
    int budget_;
};

// Where the boundary line past the first `budget` ones begins: the lines that
// begin with "--" and one of the boundaries the message declares
// ("boundary=" in any of its header fields). -1 when there are no more.
qsizetype partBudgetEnd(QByteArrayView bytes, int budget = MaxBoundaryLines);

// The message in `bytes` (already mended by MessageRepair); empty when they do
// not hold a plausible message: one with a known header field, an X- field, or a
// Content-* field of its own. The parser keeps the stream, so the parts' content
// streams give their place in `bytes`. `source`, when given, is a stream of the
// same bytes to parse instead.
ParsedMessage parseMessage(const QByteArray& bytes, GMimeStream* source = nullptr);

// The same for a message read from `source`, a stream of the file known to
// begin like a message and to need no mending, cut at `budgetEnd` (-1: not cut).
ParsedMessage parseMessageStream(GMimeStream* source, qsizetype budgetEnd);

// Whether text that is not a message reads as an HTML page.
bool looksLikeHtml(const QByteArray& bytes);

} // namespace qm::engine::reader
