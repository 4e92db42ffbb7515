/*
 * Opens a file or a byte buffer as an engine document. A file is read whole with POSIX calls, and
 * its modification time becomes the fallback creation time. openBytes strips a UTF-8 byte order
 * mark, then tries GMime. Bytes that begin like a message and parse into a plausible message are
 * rendered with their resources and supply the title, author and date. Anything else that is
 * non-empty is decoded as text and added either as HTML or as plain text, decided from its first
 * 4096 bytes. Read errors are raised as Failures.
 */
#include "OpenDocument.h"

#include "CharsetDecoding.h"
#include "DocumentBuilder.h"
#include "FlowedText.h"
#include "GMimeSupport.h"
#include "MessageRenderer.h"
#include "MessageResources.h"
#include "SafeTextDocument.h"

#include "support/Failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::engine {

namespace {

using namespace reader;

// Maps an errno value to a failure: ENOENT to missing file, EACCES or EPERM to permission denied,
// and anything else to a general access error.
Failure readFailure(int errnoValue, const QString& path)
{
    switch (errnoValue) {
    case ENOENT: return makeFailure(err::FileNotFound, path);
    case EACCES:
    case EPERM: return makeFailure(err::PermissionDenied, path);
    default: return makeFailure(err::PathFileAccess, path);
    }
}

struct FileContent {
    QByteArray bytes;
    QDateTime modified;
};

FileContent readWholeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a pipe or device in the file's place cannot stall the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raise(readFailure(errno, path));
    struct stat info {};
    // Anything but a regular file is refused. Because info starts zeroed, a failed fstat never
    // looks like a directory. A directory reports EISDIR, since a successful fstat sets no errno
    // of its own.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        // ENOENT here comes after a successful open, so it is reported as EIO, a read error,
        // rather than as a missing file.
        raise(readFailure(error == ENOENT ? EIO : error, path));
    }
    FileContent content;
    // Only whole seconds are kept; the sub-second part of st_mtim is dropped.
    content.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    // The size from fstat is only a capacity hint. Reading continues until read returns 0, so the
    // real length decides.
    content.bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            raise(readFailure(error == ENOENT ? EIO : error, path));
        }
        if (got == 0)
            break;
        content.bytes.append(buffer, got);
    }
    ::close(fd);
    return content;
}

// A message begins with a header field ("Name: value") or an mbox "From " line.
bool beginsLikeMessage(const QByteArray& bytes)
{
    // An mbox separator line counts as the start of a message.
    if (bytes.startsWith("From "))
        return true;
    qsizetype i = 0;
    // Scans at most 256 bytes for a colon, and every byte before it must be printable ASCII other
    // than space. For example, "Subject: hi" passes at i = 7, ": x" fails because the name is
    // empty, and "Dear Bob: hi" fails at the space.
    while (i < bytes.size() && i < 256) {
        const uchar c = uchar(bytes[i]);
        if (c == ':')
            return i > 0;
        if (c <= 32 || c >= 127)
            return false;
        ++i;
    }
    return false;
}

// Accepts the message when any of its own header fields is an X- field or one of the known names,
// compared without regard to case. Here content-type is one of the names.
bool isPlausibleMessage(GMimeMessage* message)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = g_mime_header_list_get_count(headers);
    static const char* const known[] = {"from", "to", "cc", "subject", "date", "message-id", "mime-version",
                                        "content-type", "received", "return-path", "delivered-to", "sender",
                                        "reply-to", "x-mailer", "user-agent", "in-reply-to", "references"};
    for (int i = 0; i < count; ++i) {
        const char* name = g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i));
        if (!name)
            continue;
        if (g_ascii_strncasecmp(name, "x-", 2) == 0)
            return true;
        for (const char* k : known)
            if (g_ascii_strcasecmp(name, k) == 0)
                return true;
    }
    return false;
}

// The caller passes the first 4096 bytes decoded as Latin-1, so the cut to 4096 here changes
// nothing for that call.
bool looksLikeHtml(const QString& text)
{
    const QString head = text.left(4096);
    return head.contains(u"<html", Qt::CaseInsensitive) || head.contains(u"<!doctype html", Qt::CaseInsensitive)
        || head.contains(u"<body", Qt::CaseInsensitive) || Qt::mightBeRichText(head);
}

EngineDocument openBytes(QByteArray bytes, const QDateTime& fallbackCreated)
{
    ensureGMime();
    // The byte order mark is removed before any test, so it cannot stop a message or an HTML page
    // from being recognised.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    auto document = std::make_unique<SafeTextDocument>();
    EngineDocument result;
    result.info.created = fallbackCreated;
    DocumentBuilder builder(*document);

    bool rendered = false;
    if (beginsLikeMessage(bytes)) {
        GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
        GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
        GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
        if (message && isPlausibleMessage(message.get())) {
            MessageResources resources;
            resources.indexParts(g_mime_message_get_mime_part(message.get()));
            // resources is local to this block, and the rendering and settleImages calls below run
            // while it is alive.
            document->setMessageResources(&resources);
            renderMessage(message.get(), builder, resources);
            builder.settleImages();
            document->seal();
            const MessageHeaders headers = readHeaders(message.get());
            result.info.title = headers.subject;
            result.info.author = headers.from;
            // An unreadable Date leaves the fallback time in place.
            if (headers.dateTime.isValid())
                result.info.created = headers.dateTime;
            rendered = true;
        }
    }
    // A message that was not rendered and any other non-empty bytes are read as text. Empty bytes
    // give an empty document.
    if (!rendered && !bytes.isEmpty()) {
        const QByteArray head = bytes.left(4096);
        // HTML is detected on the raw head before decoding, and that decision is passed on to
        // decodeText.
        const bool html = looksLikeHtml(QString::fromLatin1(head));
        QString text = decodeText(bytes, {}, html);
        if (html) {
            builder.appendHtml(text);
            builder.settleImages();
        } else {
            // Line ends are normalised and one trailing newline is dropped, so the last line does
            // not leave an empty paragraph after it.
            text = normalizeLineEnds(text);
            if (text.endsWith(u'\n'))
                text.chop(1);
            builder.appendText(text);
        }
    }
    // Every path, including empty input, ends with the document sealed.
    document->seal();
    result.text = std::move(document);
    return result;
}

} // namespace

EngineDocument OpenDocument(const QString& path)
{
    FileContent content = readWholeFile(path);
    return openBytes(std::move(content.bytes), content.modified);
}

EngineDocument OpenDocumentFromBytes(const QByteArray& bytes)
{
    // Bytes from memory have no file time, so the current time serves as the fallback creation
    // time.
    return openBytes(bytes, QDateTime::currentDateTime());
}

} // namespace qm::engine
