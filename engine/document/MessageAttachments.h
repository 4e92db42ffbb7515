#pragma once
// What a document keeps of its message besides the rendered text: the message
// as it was given (the file's bytes, or its bytes in a mailbox) and its
// attachments, each with a name, a type, a size and a way to read its bytes.
// Nothing here holds the bytes: they are read, a piece at a time, when a
// writer embeds or saves them, so an attachment of any size costs a buffer.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm::engine {

// What a document does with its message's attachments (--attachments).
enum class AttachmentMode {
    List,    // named in the "Attachments:" line, as always
    Extract, // saved into a folder beside the result; the line names the saved files
    Append,  // shown after the body: pictures, text, PDF pages; others named
    Embed,   // inside a PDF result as embedded files
};

// The mode of a name ("list", "extract", "append", "embed"), or none.
std::optional<AttachmentMode> AttachmentModeNamed(const QString& name);
QString AttachmentModeName(AttachmentMode mode);
QStringList AttachmentModeNames();

// Gets the bytes in pieces, in order; returns false to stop.
using ByteSink = std::function<bool(const char* data, qsizetype size)>;
// Hands the bytes to the sink; false when they cannot be read (or the sink stopped).
using ByteReader = std::function<bool(const ByteSink& sink)>;

// The bytes that `read` gives, as long as they are no more than `limit`; none otherwise.
std::optional<QByteArray> CollectBytes(const ByteReader& read, qint64 limit);

// The bytes [begin, end) of a file (end -1: to its end), read when asked.
ByteReader FileBytesReader(const QString& path, qint64 begin = 0, qint64 end = -1);

// At most this many bytes of attachments are shown in one document (append:
// pictures and text go into the document and are held while it is written);
// the rest are named only. Embedded and saved attachments are streamed and
// count against their own budget.
inline constexpr qint64 ShownAttachmentBudget = 64LL * 1024 * 1024;
// At most this many bytes of attachments are embedded into or saved beside one
// document; the attachments past it are named only.
inline constexpr qint64 StoredAttachmentBudget = 2LL * 1024 * 1024 * 1024;

struct DocumentAttachment {
    QString name;     // as the message names it ("unnamed" when it names none)
    QString fileName; // its safe file name, unique among the document's attachments
    QString mimeType; // lower case: "image/png"
    qint64 size = 0;  // of its decoded bytes
    bool stored = true; // within StoredAttachmentBudget: embedded or saved
    ByteReader read;  // its decoded bytes
};

struct MessageOriginal {
    QString fileName; // what the embedded copy is called: "message.eml"
    QString mimeType; // "message/rfc822", "application/vnd.ms-outlook"
    qint64 size = 0;
    ByteReader read;  // null when the document was not opened from a message
};

struct MessageAttachments {
    AttachmentMode mode = AttachmentMode::List;
    // Extract: the folder the attachments are saved in (beside the result).
    QString folder;
    MessageOriginal original;
    QList<DocumentAttachment> attachments;
};

} // namespace qm::engine
