#include "MessageRenderer.h"

#include "AttachmentParts.h"
#include "CalendarParts.h"
#include "CharsetDecoding.h"
#include "DocumentBuilder.h"
#include "FlowedText.h"
#include "GMimeSupport.h"
#include "MessageResources.h"

#include "engine/document/EngineLog.h"
#include "engine/input/HeaderBlockMarker.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace qm::engine::reader {

namespace {

// Deeper structures than these are not followed (a message can nest itself
// without end).
constexpr int MaxPartDepth = 64;
constexpr int MaxMessageDepth = 8;

enum class PieceKind { Html, Text, Image, LooseText };

struct Piece {
    PieceKind kind;
    GMimePart* part;
    QString html; // decoded HTML of an Html piece; the text of a LooseText piece
    GMimePart* plainAlternative = nullptr; // shown instead when the HTML shows no text
    bool recovered = false; // read again from a multipart's text (see recoverParts)
};

struct Collected {
    bool tooDeep = false; // parts past MaxPartDepth were left out
    std::vector<Piece> pieces;
    std::vector<GMimePart*> attachments; // candidates, in message order
    QSet<GMimePart*> declaredAttachments;
    std::vector<GMimeMessage*> messages;
    std::vector<GRef<GMimeObject>> recovered; // owns what recoverParts read
    bool inRecovered = false;
    bool explain = false; // tells the engine's log what was chosen (once per rendering)
};

// The first Content-Disposition field decides: a part marked inline and then
// attachment shows inline, as most mail readers show it.
bool hasAttachmentDisposition(GMimeObject* object)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(header);
        if (!name || g_ascii_strcasecmp(name, "Content-Disposition") != 0)
            continue;
        const char* raw = g_mime_header_get_raw_value(header);
        const QByteArray value = QByteArray(raw ? raw : "").trimmed();
        const qsizetype semicolon = value.indexOf(';');
        return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower() == "attachment";
    }
    return false;
}

QString subtypeOf(GMimeObject* object)
{
    return mimeType(object).section(u'/', 1);
}

GMimeObject* relatedRoot(GMimeMultipart* related)
{
    QByteArray start = contentTypeParameter(GMIME_OBJECT(related), "start").trimmed();
    if (start.startsWith('<') && start.endsWith('>'))
        start = start.mid(1, start.size() - 2);
    const int count = g_mime_multipart_get_count(related);
    if (!start.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(related, i);
            const char* id = g_mime_object_get_content_id(child);
            if (id && start == id)
                return child;
        }
    }
    return g_mime_multipart_get_part(related, 0);
}

// How well a part can be shown: 3 HTML, 2 plain text, 1 other text, 0 not at all.
int richness(GMimeObject* object, int depth)
{
    if (!object || depth > MaxPartDepth)
        return 0;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        if (g_mime_multipart_get_count(multipart) == 0)
            return 0;
        if (subtypeOf(object) == u"related")
            return richness(relatedRoot(multipart), depth + 1);
        int best = 0;
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            best = std::max(best, richness(g_mime_multipart_get_part(multipart, i), depth + 1));
        return best;
    }
    if (GMIME_IS_MESSAGE_PART(object))
        return 1;
    if (!GMIME_IS_PART(object) || hasAttachmentDisposition(object))
        return 0;
    const QString type = mimeType(object);
    if (type == u"text/html")
        return 3;
    if (type == u"text/plain")
        return 2;
    return type.startsWith(u"text/") ? 1 : 0;
}

void collect(GMimeObject* object, Collected& out, int depth);
void collectLeafPiece(GMimePart* part, Collected& out);

// A multipart whose boundary never shows, while its text begins with a boundary
// line of another name (a boundary changed on the way): its parts read with
// that one; null when there is no such line or it finds no parts.
GMimeObject* recoverParts(GMimeObject* object, const QByteArray& text, Collected& out)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n' || text[start] == ' '))
        ++start;
    const qsizetype end = text.indexOf('\n', start);
    const QByteArray line = text.mid(start, (end < 0 ? text.size() : end) - start).trimmed();
    if (!line.startsWith("--") || line.size() < 3 || line.endsWith("--") || line.size() > 200 ||
        line.contains('"') || line.contains('\\'))
        return nullptr;
    const QByteArray head = "Content-Type: " + mimeType(object).toLatin1() + "; boundary=\"" + line.mid(2) + "\"\r\n\r\n";
    const QByteArray bytes = head + text;
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeObject> part(g_mime_parser_construct_part(parser.get(), parserOptions()));
    if (!part || !GMIME_IS_MULTIPART(part.get()) || g_mime_multipart_get_count(GMIME_MULTIPART(part.get())) == 0)
        return nullptr;
    out.recovered.push_back(std::move(part));
    return out.recovered.back().get();
}

void collectLeaf(GMimePart* part, Collected& out)
{
    const size_t before = out.pieces.size();
    collectLeafPiece(part, out);
    for (size_t i = before; i < out.pieces.size(); ++i)
        out.pieces[i].recovered = out.inRecovered;
}

void collectLeafPiece(GMimePart* part, Collected& out)
{
    GMimeObject* object = GMIME_OBJECT(part);
    if (hasAttachmentDisposition(object)) {
        out.attachments.push_back(part);
        out.declaredAttachments.insert(part);
        return;
    }
    // A calendar of the message's own shows as its event block, not as its text.
    if (isCalendarPart(object) && !g_mime_part_get_filename(part))
        return;
    const QString type = mimeType(object);
    if (type == u"text/html")
        out.pieces.push_back({PieceKind::Html, part, {}});
    else if (type == u"text/plain" || (type.startsWith(u"text/") && !g_mime_part_get_filename(part))
             || type == u"message/delivery-status" || type == u"message/disposition-notification")
        out.pieces.push_back({PieceKind::Text, part, {}});
    else if (type.startsWith(u"image/"))
        out.pieces.push_back({PieceKind::Image, part, {}});
    else
        out.attachments.push_back(part);
}

void collect(GMimeObject* object, Collected& out, int depth)
{
    if (object && depth > MaxPartDepth) {
        if (out.explain && !out.tooDeep)
            qCDebug(lcEngine) << "Parts nested deeper than" << MaxPartDepth << "levels are left out";
        out.tooDeep = true;
    }
    if (!object || depth > MaxPartDepth)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            out.messages.push_back(message);
        return;
    }
    if (GMIME_IS_PART(object)) {
        collectLeaf(GMIME_PART(object), out);
        return;
    }
    if (!GMIME_IS_MULTIPART(object))
        return;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    if (count == 0) {
        // No boundary found: what the parser kept before it is the content,
        // as parts when it has boundary lines of its own, else as text.
        const char* prologue = g_mime_multipart_get_prologue(multipart);
        if (!prologue)
            return;
        if (GMimeObject* recovered = recoverParts(object, QByteArray(prologue), out)) {
            if (out.explain)
                qCDebug(lcEngine) << "The boundary of a" << mimeType(object)
                                  << "never shows; its parts are read with the boundary line its text begins with";
            const bool outer = out.inRecovered;
            out.inRecovered = true;
            collect(recovered, out, depth + 1);
            out.inRecovered = outer;
            return;
        }
        const QString text = normalizeLineEnds(decodeText(QByteArray(prologue), {}, false)).trimmed();
        if (out.explain)
            qCDebug(lcEngine) << "The boundary of a" << mimeType(object) << "never shows; its text is shown as it is";
        if (!text.isEmpty())
            out.pieces.push_back({PieceKind::LooseText, nullptr, text});
        return;
    }
    const QString subtype = subtypeOf(object);
    if (subtype == u"alternative") {
        int best = -1;
        int bestScore = 0;
        for (int i = 0; i < count; ++i) {
            const int score = richness(g_mime_multipart_get_part(multipart, i), depth + 1);
            if (score > 0 && score >= bestScore) { // the later of equals is the richer
                best = i;
                bestScore = score;
            }
        }
        if (out.explain) {
            if (best >= 0)
                qCDebug(lcEngine) << "Alternative" << best + 1 << "of" << count << "chosen:"
                                  << mimeType(g_mime_multipart_get_part(multipart, best));
            else
                qCDebug(lcEngine) << "None of" << count << "alternatives reads as text; each is taken as a part of its own";
        }
        if (best >= 0) {
            const size_t first = out.pieces.size();
            collect(g_mime_multipart_get_part(multipart, best), out, depth + 1);
            // Broken HTML (cut off inside <title>, all hidden) can show nothing;
            // the plain-text alternative then stands in for it.
            if (out.pieces.size() == first + 1 && out.pieces.back().kind == PieceKind::Html) {
                for (int i = count - 1; i >= 0; --i) {
                    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                    if (GMIME_IS_PART(child) && mimeType(child) == u"text/plain" && !hasAttachmentDisposition(child)) {
                        out.pieces.back().plainAlternative = GMIME_PART(child);
                        break;
                    }
                }
            }
            return;
        }
    } else if (subtype == u"related") {
        GMimeObject* root = relatedRoot(multipart);
        collect(root, out, depth + 1);
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            if (child == root)
                continue;
            if (GMIME_IS_PART(child)) {
                // Shown where the root refers to it; an attachment otherwise.
                if (!mimeType(child).startsWith(u"text/"))
                    out.attachments.push_back(GMIME_PART(child));
            } else {
                collect(child, out, depth + 1);
            }
        }
        return;
    } else if (subtype == u"signed") {
        collect(g_mime_multipart_get_part(multipart, 0), out, depth + 1);
        return;
    }
    for (int i = 0; i < count; ++i)
        collect(g_mime_multipart_get_part(multipart, i), out, depth + 1);
}

// The text of a part, decoded afresh: shown once, so not kept with the resources.
QString partText(GMimePart* part)
{
    GMimeObject* object = GMIME_OBJECT(part);
    QString text = decodeText(decodedContent(part), contentTypeParameter(object, "charset"), false);
    if (contentTypeParameter(object, "format").trimmed().toLower() == "flowed")
        text = joinFlowed(text, contentTypeParameter(object, "delsp").trimmed().toLower() == "yes");
    else
        text = normalizeLineEnds(text);
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

bool htmlRefersTo(const std::vector<Piece>& pieces, GMimePart* part)
{
    QStringList names;
    if (const char* id = g_mime_part_get_content_id(part))
        names << QStringLiteral("cid:") + QString::fromUtf8(id);
    if (const char* location = g_mime_part_get_content_location(part))
        names << QString::fromUtf8(location);
    for (const Piece& piece : pieces) {
        if (piece.kind != PieceKind::Html)
            continue;
        for (const QString& name : names)
            if (!name.trimmed().isEmpty() && piece.html.contains(name.trimmed(), Qt::CaseInsensitive))
                return true;
    }
    return false;
}

QString attachmentName(GMimePart* part)
{
    const char* name = g_mime_part_get_filename(part);
    const QString text = name ? QString::fromUtf8(name).simplified() : QString();
    return text.isEmpty() ? QStringLiteral("unnamed") : text;
}

// What the list of attachments says after an attachment's name: its size, or
// for one the message only names (message/external-body: a file by reference,
// an embedded object) its description.
QString sizeOrPlace(GMimePart* part, MessageResources& resources)
{
    if (mimeType(GMIME_OBJECT(part)) != u"message/external-body")
        return formatSize(resources.decodedSize(part));
    const char* description = g_mime_part_get_content_description(part);
    const QString text = description ? QString::fromUtf8(description).simplified() : QString();
    return text.isEmpty() ? QStringLiteral("not attached") : text;
}

// Whether the program's preparation put its From/To/Subject/Date block into this
// HTML; it marks every block it writes.
bool showsHeaderBlock(const Piece& piece)
{
    return piece.html.contains(QLatin1String(HeaderBlockMarker()));
}

// Addresses in From and To read as "Ann [ann@x.org]", the form of the block the
// preparation writes, so a message shows one form whichever of the two wrote its lines.
QString withSquareBrackets(QString addresses)
{
    addresses.replace(u'<', u'[');
    addresses.replace(u'>', u']');
    return addresses;
}

void appendHeaderLines(const MessageHeaders& headers, DocumentBuilder& builder)
{
    builder.appendLine(QStringLiteral("From: ") + withSquareBrackets(headers.from));
    builder.appendLine(QStringLiteral("To: ") + withSquareBrackets(headers.to));
    builder.appendLine(QStringLiteral("Subject: ") + headers.subject);
    builder.appendLine(QStringLiteral("Date: ") + headers.date);
    builder.appendLine(QString());
}

void render(GMimeMessage* message, DocumentBuilder& builder, MessageResources& resources, int depth,
            bool alwaysHeaderLines, AttachmentParts* parts)
{
    Collected collected;
    collected.explain = true;
    if (depth <= MaxMessageDepth) {
        collect(g_mime_message_get_mime_part(message), collected, 0);
    } else {
        qCDebug(lcEngine) << "Messages attached more than" << MaxMessageDepth << "levels deep are left out";
        collected.tooDeep = true;
    }

    bool blockShown = false;
    for (Piece& piece : collected.pieces) {
        if (piece.kind != PieceKind::Html)
            continue;
        GMimeObject* object = GMIME_OBJECT(piece.part);
        piece.html = decodeText(decodedContent(piece.part), contentTypeParameter(object, "charset"), true);
        blockShown = blockShown || showsHeaderBlock(piece);
    }
    // An invitation's events follow the header block, wherever that is.
    const QString events = depth <= MaxMessageDepth ? calendarBlocksHtml(message, resources) : QString();
    bool eventsPlaced = events.isEmpty();
    if (!eventsPlaced && blockShown && !alwaysHeaderLines) {
        for (Piece& piece : collected.pieces) {
            if (piece.kind == PieceKind::Html && showsHeaderBlock(piece)) {
                piece.html = withBlocksAfterHeader(piece.html, events, QLatin1String(HeaderBlockMarker()));
                eventsPlaced = true;
                break;
            }
        }
    }
    // HTML with a body tag already shows the header block; other bodies get it here.
    if (!blockShown || alwaysHeaderLines) {
        appendHeaderLines(readHeaders(message), builder);
        if (!eventsPlaced && !collected.pieces.empty() && collected.pieces.front().kind == PieceKind::Html) {
            // Into the body's own HTML, so that it keeps what its body tag sets.
            collected.pieces.front().html = withBlocksAfterHeader(collected.pieces.front().html, events, {});
            eventsPlaced = true;
        }
    }
    if (!eventsPlaced)
        builder.appendHtml(events);
    // Pictures the HTML shows, found before the HTML goes to the document.
    QSet<GMimePart*> shownByHtml;
    for (const Piece& piece : collected.pieces)
        if (piece.kind == PieceKind::Image && htmlRefersTo(collected.pieces, piece.part))
            shownByHtml.insert(piece.part);

    for (Piece& piece : collected.pieces) {
        switch (piece.kind) {
        case PieceKind::Html: {
            const char* location = g_mime_part_get_content_location(piece.part);
            resources.setBase(location ? QUrl(QString::fromUtf8(location).trimmed()) : QUrl());
            const int before = builder.endPosition();
            builder.appendHtml(std::move(piece.html));
            resources.markUsed(GMIME_OBJECT(piece.part));
            if (piece.plainAlternative && !builder.hasVisibleTextAfter(before))
                builder.appendText(partText(piece.plainAlternative));
            break;
        }
        case PieceKind::LooseText:
            builder.appendText(piece.html);
            break;
        case PieceKind::Text:
            builder.appendText(partText(piece.part));
            resources.markUsed(GMIME_OBJECT(piece.part));
            break;
        case PieceKind::Image:
            if (shownByHtml.contains(piece.part)) {
                collected.attachments.push_back(piece.part); // listed only if the HTML did not show it
                break;
            }
            builder.appendImage(resources.referenceFor(piece.part), attachmentName(piece.part));
            break;
        }
    }

    builder.settleImages(); // shows which parts the body used

    QStringList listed;
    for (GMimePart* part : collected.attachments) {
        if (!collected.declaredAttachments.contains(part) && resources.isUsed(GMIME_OBJECT(part)))
            continue;
        const QString name = attachmentName(part);
        const QString text = QStringLiteral("%1 (%2)").arg(name, sizeOrPlace(part, resources));
        // One the message only names has no bytes to keep.
        const bool attached = mimeType(GMIME_OBJECT(part)) != u"message/external-body";
        listed << (parts && attached ? parts->add(part, name, resources.decodedSize(part), text) : text);
    }
    if (!listed.isEmpty()) {
        if (!builder.isEmpty())
            builder.appendLine(QString());
        builder.appendLine(QStringLiteral("Attachments: ") + listed.join(QStringLiteral(", ")));
    }

    if (collected.tooDeep)
        builder.appendLine(QStringLiteral("[Parts nested more deeply than a document can show are left out.]"));

    for (GMimeMessage* attached : collected.messages) {
        builder.appendLine(QString());
        render(attached, builder, resources, depth + 1, true, parts);
    }
}

} // namespace

QByteArray declaredCharset(GMimeMessage* message)
{
    std::vector<std::pair<GMimeObject*, int>> pending{{g_mime_message_get_mime_part(message), 0}};
    while (!pending.empty()) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        if (!object || depth > MaxPartDepth)
            continue;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                pending.push_back({g_mime_multipart_get_part(multipart, i), depth + 1});
        } else if (GMIME_IS_PART(object)) {
            const QByteArray charset = contentTypeParameter(object, "charset").trimmed();
            if (!charset.isEmpty() && charset.toLower() != "us-ascii")
                return charset;
        }
    }
    return {};
}

GMimePart* firstRenderedHtmlPart(GMimeMessage* message)
{
    Collected collected;
    collect(g_mime_message_get_mime_part(message), collected, 0);
    for (const Piece& piece : collected.pieces)
        if (piece.kind == PieceKind::Html)
            return piece.recovered ? nullptr : piece.part; // a recovered part has no place in the file
    return nullptr;
}

MessageHeaders readHeaders(GMimeMessage* message)
{
    GMimeObject* object = GMIME_OBJECT(message);
    const QByteArray charset = declaredCharset(message);
    MessageHeaders headers;
    headers.from = headerText(object, "From", charset);
    headers.to = headerText(object, "To", charset);
    headers.subject = headerText(object, "Subject", charset);
    headers.date = headerText(object, "Date", charset);
    if (GDateTime* date = g_mime_message_get_date(message)) {
        const qint64 seconds = g_date_time_to_unix(date);
        const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        headers.dateTime = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
    }
    return headers;
}

QString formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

void renderMessage(GMimeMessage* message, DocumentBuilder& builder, MessageResources& resources,
                   AttachmentParts* attachments)
{
    render(message, builder, resources, 0, false, attachments);
    if (attachments) {
        resources.setBase(QUrl());
        attachments->appendShown(builder, resources);
    }
}

} // namespace qm::engine::reader
