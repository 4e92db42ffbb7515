/*
 * Judges whether a file is a mail message and reads one. NotAMessage names what the first bytes
 * plainly are instead, and uses beginsWithHeader to accept zero bytes that come only after a
 * complete header. OpenMessageFile wraps the path in a single-message source whose summary step
 * calls MessageSummary. MessageSummary and ReadMessageFile both open the native path with
 * O_NOFOLLOW; the first returns an empty summary on failure, the second raises.
 */
#include "MessageFileInput.h"

#include "MessageSummary.h"
#include "SingleMessageSource.h"
#include "reader/GMimeSupport.h"

#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::engine {

using namespace reader;

namespace {

// Whether the bytes begin with a whole mail header (an envelope line may come
// first): lines of header fields and their continuations up to the empty line
// that ends the header, all before `end`.
bool beginsWithHeader(const QByteArray& head, qsizetype end)
{
    qsizetype at = 0;
    // An envelope line is skipped, but its newline must come before `end`, the first zero byte.
    if (head.startsWith("From ")) {
        at = head.indexOf('\n');
        if (at < 0 || at >= end)
            return false;
        ++at;
    }
    int fields = 0;
    while (at < end) {
        qsizetype lineEnd = head.indexOf('\n', at);
        // Every header line must end before the zero byte, or the header has not finished by the
        // time binary bytes begin.
        if (lineEnd < 0 || lineEnd >= end)
            return false; // the header does not end before the binary bytes
        QByteArrayView line(head.constData() + at, lineEnd - at);
        if (line.endsWith('\r'))
            line.chop(1);
        at = lineEnd + 1;
        // The empty line ends the header; at least one field must precede it, so bytes starting
        // with a blank line fail.
        if (line.isEmpty())
            return fields > 0;
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded continuation line needs a field before it to continue.
            if (fields == 0)
                return false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Rejects a line with no colon and one that starts with a colon (an empty field name).
        if (colon <= 0)
            return false;
        // Field names may hold only printable ASCII without spaces, so "X Foo: bar" fails at the
        // space.
        for (qsizetype i = 0; i < colon; ++i)
            if (uchar(line[i]) <= ' ' || uchar(line[i]) >= 0x7F)
                return false;
        ++fields;
    }
    // The bytes before `end` ran out without the empty line that ends the header.
    return false;
}

} // namespace

QString NotAMessage(const QByteArray& head)
{
    const auto starts = [&](const char* magic, qsizetype length) {
        return head.size() >= length && std::memcmp(head.constData(), magic, size_t(length)) == 0;
    };
    if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return QStringLiteral("not an e-mail message: an Outlook message or other compound file");
    if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4))
        return QStringLiteral("not an e-mail message: a ZIP archive (or a document made of one, such as .docx or .odt)");
    if (starts("%PDF-", 5))
        return QStringLiteral("not an e-mail message: a PDF document");
    if (starts("{\\rtf", 5))
        return QStringLiteral("not an e-mail message: an RTF document");
    // Text in UTF-16 starts with its byte-order mark and has zero bytes galore.
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2))
        return {};
    // A message is judged by its header: its body may hold raw bytes.
    if (const qsizetype zero = head.left(4096).indexOf('\0'); zero >= 0 && !beginsWithHeader(head, zero))
        return QStringLiteral("not an e-mail message: binary data");
    // An empty string means the file may be a message and is read as one.
    return {};
}

std::unique_ptr<MessageSource> OpenMessageFile(const QString& path, bool summaries)
{
    return SingleMessageSource(path, summaries, [](InputMessage& message) {
        const InputMessage summary = MessageSummary(message.native);
        message.subject = summary.subject;
        message.messageId = summary.messageId;
    });
}

InputMessage MessageSummary(const QByteArray& nativePath)
{
    ensureGMime();
    // O_NONBLOCK keeps the open from waiting when the path names a FIFO.
    FileDescriptor fd = FileDescriptor::open(nativePath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd.valid())
        return {};
    // release() hands the descriptor to the stream, which then owns it.
    GRef<GMimeStream> stream(g_mime_stream_fs_new(fd.release()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    // SummaryOf yields an empty summary when nothing parsed into a message.
    return SummaryOf(message.get());
}

QByteArray ReadMessageFile(const QByteArray& nativePath)
{
    const FileDescriptor fd = FileDescriptor::open(nativePath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat st;
    QByteArray bytes;
    // errno still holds the cause from the failed open or fstat.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        raiseErrno(errno, QFile::decodeName(nativePath));
    // Only a regular file is read; a directory, device or FIFO raises an access failure.
    if (!S_ISREG(st.st_mode))
        raise(err::PathFileAccess, QFile::decodeName(nativePath));
    if (!ReadAllBytes(fd.get(), bytes))
        raiseErrno(errno, QFile::decodeName(nativePath));
    return bytes;
}

} // namespace qm::engine
