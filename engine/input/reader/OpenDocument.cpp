#include "engine/input/OpenDocument.h"

#include "CharsetDecoding.h"
#include "DocumentBuilder.h"
#include "FlowedText.h"
#include "GMimeSupport.h"
#include "MessageParse.h"
#include "MessageRenderer.h"
#include "MessageRepair.h"
#include "MessageResources.h"
#include "SafeTextDocument.h"

#include "engine/document/EngineLog.h"
#include "engine/input/outlook/TnefParts.h"

#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <QFile>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::engine {

namespace {

using namespace reader;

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
    FileDescriptor file; // still open, at its end
};

FileContent readWholeFile(const QString& path)
{
    // Non-blocking, so that a pipe or device in the file's place cannot stall the open.
    FileDescriptor fd = FileDescriptor::open(QFile::encodeName(path), O_RDONLY | O_NONBLOCK);
    if (!fd.valid())
        raise(readFailure(errno, path));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        raise(readFailure(error == ENOENT ? EIO : error, path));
    }
    FileContent content;
    content.bytes.reserve(qsizetype(info.st_size));
    if (!ReadAllBytes(fd.get(), content.bytes)) {
        const int error = errno;
        raise(readFailure(error == ENOENT ? EIO : error, path));
    }
    content.file = std::move(fd);
    return content;
}

// Messages up to this size are parsed from memory: reading their parts back
// from the file would cost more system calls than holding them twice costs memory.
constexpr qsizetype kParsedFromFileAbove = 1024 * 1024;

// `file`, when open, holds the same bytes as `given`: a large message that needs
// no mending is then parsed from the file, so that the parts' content (large
// attachments above all) is read from it when needed instead of being held in
// memory a second time.
EngineDocument openBytes(QByteArray given, const PageSetup& page, FileDescriptor file = {})
{
    ensureGMime();
    const bool large = given.size() > kParsedFromFileAbove;
    std::optional<MessageRepair> repair(std::in_place, std::move(given));
    GRef<GMimeStream> source;
    if (large && file.valid() && repair->unchanged() && ::lseek(file.get(), 0, SEEK_SET) == 0)
        source = GRef<GMimeStream>(g_mime_stream_fs_new(file.release()));

    auto document = std::make_unique<SafeTextDocument>();
    EngineDocument result;
    result.page = page;
    DocumentBuilder builder(*document, page);

    bool rendered = false;
    ParsedMessage message = parseMessage(repair->bytes(), source.get());
    if (message && source)
        repair.reset(); // the parts read from the file from here on
    source = GRef<GMimeStream>(); // the message holds it as long as it needs it
    if (message) {
        outlook::ExpandTnefParts(message.get()); // winmail.dat: its body and attachments
        MessageResources resources;
        resources.indexParts(g_mime_message_get_mime_part(message.get()));
        document->setMessageResources(&resources);
        renderMessage(message.get(), builder, resources);
        if (message.partsLeftOut())
            builder.appendLine(QStringLiteral("[This message has more parts than a document can show: the rest of "
                                              "its parts are left out.]"));
        builder.settleImages();
        document->seal();
        const MessageHeaders headers = readHeaders(message.get());
        result.info.title = headers.subject;
        result.info.author = headers.from;
        if (const char* id = g_mime_message_get_message_id(message.get()))
            result.info.messageId = QString::fromUtf8(id);
        if (headers.dateTime.isValid())
            result.info.created = headers.dateTime;
        rendered = true;
    }
    if (!rendered && !repair->text().isEmpty()) {
        const QByteArray& bytes = repair->text();
        const bool html = looksLikeHtml(bytes);
        qCDebug(lcEngine) << "Shown as" << (html ? "an HTML page" : "plain text");
        QString text = decodeText(bytes, {}, html);
        if (html) {
            builder.appendHtml(std::move(text));
            builder.settleImages();
        } else {
            text = normalizeLineEnds(text);
            if (text.endsWith(u'\n'))
                text.chop(1);
            builder.appendText(text);
        }
    }
    document->seal();
    result.text = std::move(document);
    return result;
}

} // namespace

EngineDocument OpenDocument(const QString& path, const PageSetup& page)
{
    qCDebug(lcEngine) << "Opening" << path;
    FileContent content = readWholeFile(path);
    return openBytes(std::move(content.bytes), page, std::move(content.file));
}

EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const PageSetup& page)
{
    return openBytes(bytes, page);
}

} // namespace qm::engine
