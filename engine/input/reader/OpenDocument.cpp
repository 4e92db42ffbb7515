#include "engine/input/OpenDocument.h"

#include "AttachmentParts.h"
#include "CharsetDecoding.h"
#include "DocumentBuilder.h"
#include "FlowedText.h"
#include "GMimeSupport.h"
#include "MessageFileScan.h"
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
#include <QFileInfo>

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

// The file opened for reading, with its size; a failure when it cannot be
// read or is no regular file.
FileDescriptor openForReading(const QString& path, qint64& size)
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
    size = info.st_size;
    return fd;
}

QByteArray readWhole(int fd, qint64 size, const QString& path)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    if (::lseek(fd, 0, SEEK_SET) != 0 || !ReadAllBytes(fd, bytes)) {
        const int error = errno;
        raise(readFailure(error == ENOENT ? EIO : error, path));
    }
    return bytes;
}

// The parsed message and the bytes it reads, kept as long as a document's
// attachments may be read: the message goes before its bytes.
struct KeptMessage {
    std::optional<MessageRepair> repair;
    std::optional<ParsedMessage> parsed;
};

// The type of the message as given: an Outlook message file or MIME.
QString originalType(const QByteArray& head)
{
    static const QByteArray compoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return head.startsWith(compoundFile) ? QStringLiteral("application/vnd.ms-outlook")
                                         : QStringLiteral("message/rfc822");
}

// The parsed message rendered into the document: its body, its parts, its
// information.
void renderParsed(const ParsedMessage& message, const OpenOptions& options, const std::shared_ptr<KeptMessage>& kept,
                  SafeTextDocument& document, DocumentBuilder& builder, EngineDocument& result)
{
    outlook::ExpandTnefParts(message.get()); // winmail.dat: its body and attachments
    MessageResources resources;
    resources.indexParts(g_mime_message_get_mime_part(message.get()));
    document.setMessageResources(&resources);
    AttachmentParts attachments(options.attachments, options.attachmentFolder, kept);
    renderMessage(message.get(), builder, resources, &attachments);
    result.message.attachments = attachments.attachments();
    if (message.partsLeftOut())
        builder.appendLine(QStringLiteral("[This message has more parts than a document can show: the rest of "
                                          "its parts are left out.]"));
    builder.settleImages();
    document.seal();
    const MessageHeaders headers = readHeaders(message.get());
    result.info.title = headers.subject;
    result.info.author = headers.from;
    if (const char* id = g_mime_message_get_message_id(message.get()))
        result.info.messageId = QString::fromUtf8(id);
    if (headers.dateTime.isValid())
        result.info.created = headers.dateTime;
}

// A large message that needs no mending, parsed from its file: the parts'
// content (large attachments above all) is read from the file when needed and
// the file is never held in memory whole. Nothing when the file must be read
// whole after all.
std::optional<EngineDocument> openLargeFile(FileDescriptor& file, qint64 size, const OpenOptions& options)
{
    const PageSetup& page = options.page;
    const std::optional<qint64> budgetEnd = ScanMessageFile(file.get(), size);
    if (!budgetEnd)
        return std::nullopt;
    ensureGMime();
    const int duplicate = ::dup(file.get());
    if (duplicate < 0)
        return std::nullopt;
    GRef<GMimeStream> source(g_mime_stream_fs_new(duplicate));
    const auto kept = std::make_shared<KeptMessage>();
    ParsedMessage& message = kept->parsed.emplace(parseMessageStream(source.get(), *budgetEnd));
    source = GRef<GMimeStream>(); // the message holds it as long as it needs it
    if (!message)
        return std::nullopt; // shown as text, which needs the bytes
    auto document = std::make_unique<SafeTextDocument>();
    EngineDocument result;
    result.page = page;
    DocumentBuilder builder(*document, page);
    renderParsed(message, options, kept, *document, builder, result);
    document->seal();
    result.text = std::move(document);
    result.message.mode = options.attachments;
    result.message.folder = options.attachmentFolder;
    return result;
}

// Messages up to this size are parsed from memory: reading their parts back
// from the file would cost more system calls than holding them twice costs memory.
constexpr qsizetype ParsedFromFileAbove = 1024 * 1024;

// `file`, when open, holds the same bytes as `given`: a large message that needs
// no mending is then parsed from the file, so that the parts' content (large
// attachments above all) is read from it when needed instead of being held in
// memory a second time.
EngineDocument openBytes(QByteArray given, const OpenOptions& options, FileDescriptor file = {})
{
    const PageSetup& page = options.page;
    ensureGMime();
    const bool large = given.size() > ParsedFromFileAbove;
    const auto kept = std::make_shared<KeptMessage>();
    std::optional<MessageRepair>& repair = kept->repair;
    repair.emplace(std::move(given));
    GRef<GMimeStream> source;
    if (large && file.valid() && repair->unchanged() && ::lseek(file.get(), 0, SEEK_SET) == 0)
        source = GRef<GMimeStream>(g_mime_stream_fs_new(file.release()));

    auto document = std::make_unique<SafeTextDocument>();
    EngineDocument result;
    result.page = page;
    DocumentBuilder builder(*document, page);

    bool rendered = false;
    ParsedMessage& message = kept->parsed.emplace(parseMessage(repair->bytes(), source.get()));
    if (message && source)
        repair.reset(); // the parts read from the file from here on
    source = GRef<GMimeStream>(); // the message holds it as long as it needs it
    if (message) {
        renderParsed(message, options, kept, *document, builder, result);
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
    result.message.mode = options.attachments;
    result.message.folder = options.attachmentFolder;
    return result;
}

// The message as given, read from its file when a writer asks.
MessageOriginal originalFile(const QString& path, const QString& name)
{
    QFile file(path);
    MessageOriginal original;
    original.fileName = name.isEmpty() ? QFileInfo(path).fileName() : name;
    original.size = file.size();
    original.mimeType = originalType(file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray());
    original.read = FileBytesReader(path);
    return original;
}

} // namespace

EngineDocument OpenDocument(const QString& path, const PageSetup& page)
{
    OpenOptions options;
    options.page = page;
    return OpenDocument(path, options);
}

EngineDocument OpenDocument(const QString& path, const OpenOptions& options)
{
    qCDebug(lcEngine) << "Opening" << path;
    qint64 size = 0;
    FileDescriptor file = openForReading(path, size);
    std::optional<EngineDocument> document;
    if (size >= LargeMessageFile)
        document = openLargeFile(file, size, options);
    if (!document) {
        QByteArray bytes = readWhole(file.get(), size, path);
        document = openBytes(std::move(bytes), options, std::move(file));
    }
    document->message.original = originalFile(options.original.isEmpty() ? path : options.original,
                                              options.originalName);
    return std::move(*document);
}

EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const PageSetup& page)
{
    OpenOptions options;
    options.page = page;
    return OpenDocumentFromBytes(bytes, options);
}

EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const OpenOptions& options)
{
    EngineDocument document = openBytes(bytes, options);
    MessageOriginal& original = document.message.original;
    original.fileName = options.originalName.isEmpty() ? QStringLiteral("message.eml") : options.originalName;
    original.mimeType = originalType(bytes.left(8));
    original.size = bytes.size();
    original.read = [bytes](const ByteSink& sink) { return bytes.isEmpty() || sink(bytes.constData(), bytes.size()); };
    return document;
}

} // namespace qm::engine
