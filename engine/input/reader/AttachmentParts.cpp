/*
 * Collects a message's listed attachment parts, giving each a unique safe file name, its type, its
 * size and a reader that decodes the part on demand. A running total of stored sizes decides which
 * attachments fit the stored budget. In extract mode, the text listed for each attachment names
 * the saved file. appendShown writes the shown ones after the body in append mode only, and
 * attachments returns the entries in the order add received them.
 */
#include "AttachmentParts.h"

#include "CharsetDecoding.h"
#include "DocumentBuilder.h"
#include "FlowedText.h"
#include "GMimeSupport.h"
#include "MessageRenderer.h"
#include "MessageResources.h"

#include <QDir>

#include <memory>

namespace qm::engine::reader {

namespace {

// The text types append shows as text.
bool shownAsText(const QString& type) { return type == u"text/plain" || type == u"text/csv"; }

} // namespace

bool readDecodedPart(GMimePart* part, const ByteSink& sink)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return true;
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    if (!raw || g_mime_stream_reset(raw) != 0)
        return false;
    GRef<GMimeStream> decoded(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding != GMIME_CONTENT_ENCODING_DEFAULT) {
        GRef<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter.get());
    }
    std::vector<char> buffer(256 * 1024);
    while (true) {
        const gssize got = g_mime_stream_read(decoded.get(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return g_mime_stream_eos(decoded.get());
        if (!sink(buffer.data(), qsizetype(got)))
            return false;
    }
}

AttachmentParts::AttachmentParts(AttachmentMode mode, QString folder, std::shared_ptr<const void> keep)
    : mode_(mode), folder_(std::move(folder)), keep_(std::move(keep))
{
}

QString AttachmentParts::add(GMimePart* part, const QString& name, qint64 size, const QString& text)
{
    DocumentAttachment attachment;
    attachment.name = name;
    attachment.fileName = names_.take(SafeAttachmentFileName(name));
    attachment.mimeType = mimeType(GMIME_OBJECT(part));
    attachment.size = size;
    // Only the sizes of stored attachments add to the total, so a smaller attachment can still fit
    // after a larger one was refused.
    attachment.stored = stored_ + size <= StoredAttachmentBudget;
    if (attachment.stored)
        stored_ += size;
    // Each reader copies keep_, so the parsed message lives as long as any reader does, even past
    // this object.
    attachment.read = [keep = keep_, part](const ByteSink& sink) { return readDecodedPart(part, sink); };
    entries_.push_back({part, attachment});
    if (mode_ != AttachmentMode::Extract)
        return text;
    // For example, folder "/out/mail_files", file "a.pdf" and text "a.pdf (12 KB)" give
    // "mail_files/a.pdf (12 KB)". Text that does not start with the name gets the saved name and a
    // space before it.
    const QString saved = QDir(folder_).dirName() + u'/' + attachment.fileName;
    if (!attachment.stored)
        return text + QStringLiteral(" [not saved: past the budget for attachments]");
    return text.startsWith(name) ? saved + text.mid(name.size()) : saved + QStringLiteral(" ") + text;
}

void AttachmentParts::appendShown(DocumentBuilder& builder, MessageResources& resources)
{
    if (mode_ != AttachmentMode::Append)
        return;
    qint64 shown = 0;
    for (const Entry& entry : entries_) {
        const DocumentAttachment& a = entry.attachment;
        builder.appendLine(QString());
        builder.appendLine(QStringLiteral("Attachment: %1 (%2, %3)").arg(a.name, a.mimeType, formatSize(a.size)));
        // The budget is checked before the type, but only attachments actually shown add to it;
        // attachments that are only named never use it.
        const bool fits = shown + a.size <= ShownAttachmentBudget;
        const bool picture = a.mimeType.startsWith(u"image/");
        const bool text = shownAsText(a.mimeType) || a.mimeType == u"text/html";
        if (!picture && !text)
            continue;
        if (!fits) {
            builder.appendLine(QStringLiteral("[Not shown: past the budget for shown attachments.]"));
            continue;
        }
        shown += a.size;
        if (picture) {
            builder.appendImage(resources.referenceFor(entry.part), a.name);
            continue;
        }
        const QByteArray charset = contentTypeParameter(GMIME_OBJECT(entry.part), "charset");
        const bool html = a.mimeType == u"text/html";
        // Decoded with the part's declared charset; for HTML, decodeText also weighs a meta
        // charset.
        QString decoded = decodeText(decodedContent(entry.part), charset, html);
        if (html) {
            builder.appendHtml(std::move(decoded));
        } else {
            decoded = normalizeLineEnds(decoded);
            while (decoded.endsWith(u'\n'))
                decoded.chop(1);
            builder.appendText(decoded);
        }
    }
    // Runs once, after every attachment has been appended.
    builder.settleImages();
}

QList<DocumentAttachment> AttachmentParts::attachments() const
{
    QList<DocumentAttachment> list;
    for (const Entry& entry : entries_)
        list << entry.attachment;
    return list;
}

} // namespace qm::engine::reader
