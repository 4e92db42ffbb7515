#pragma once
// What the document engine will make of a message file, for the code that
// prepares the file before the engine opens it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qm::engine {

struct MessageOutline {
    // The charset the message declares for its text (for raw 8-bit header text).
    QByteArray declaredCharset;
    // The bytes of the first HTML the engine renders as HTML, as positions in
    // the file's bytes [htmlBegin, htmlEnd); both -1 when it renders none
    // (plain text, HTML only in an attached message, or transfer-encoded HTML
    // whose markup does not show in the file).
    qsizetype htmlBegin = -1;
    qsizetype htmlEnd = -1;
};

MessageOutline OutlineMessage(const QByteArray& bytes);

// From this size on a message file is judged in pieces first, so that it is
// never held in memory whole.
inline constexpr qint64 LargeMessageFile = 8 * 1024 * 1024;

// The same for a large message file read in pieces from `fd`; nothing when the
// file must be read whole for it (it needs mending, is no message, or has a
// line too long to judge in pieces).
std::optional<MessageOutline> OutlineMessageFile(int fd, qint64 size);

// One header value for display: encoded words decoded, raw 8-bit text read in
// `charset` when it fits, else as UTF-8 when valid, else as windows-1252.
QString DecodeHeaderValue(const QByteArray& raw, const QByteArray& charset);

} // namespace qm::engine
