/*
 * Walks a parsed GMime message and swaps each TNEF part for the MIME its contents turn into.
 * expandMessage first asks holdsTnef whether the message has any TNEF part at all, and only then
 * gathers the words of the message's own text parts with ownWords; expand descends through
 * multiparts and attached messages, and replacement reads a TNEF part, decides whether its body
 * adds anything to those words, writes it as MIME and parses that back into a part. Every walk
 * stops past MaxDepth levels, and a part that cannot be replaced is left in place.
 */
#include "TnefParts.h"

#include "OutlookMime.h"
#include "TnefReader.h"

#include "engine/document/EngineLog.h"
#include "engine/input/reader/CharsetDecoding.h"
#include "engine/input/reader/GMimeSupport.h"
#include "support/Failure.h"

#include <QRegularExpression>

namespace qm::engine::outlook {

namespace {

using reader::GRef;

// 256 MiB: a TNEF part whose decoded size exceeds this is not read.
constexpr int MaxDepth = 64;
constexpr qint64 MaxTnefSize = qint64(256) << 20;

bool isTnef(GMimeObject* object)
{
    // A part counts as TNEF by its MIME type, or by the file name winmail.dat in any letter case
    // whatever its type.
    if (!GMIME_IS_PART(object))
        return false;
    const QString type = reader::mimeType(object);
    if (type == u"application/ms-tnef" || type == u"application/vnd.ms-tnef")
        return true;
    const char* name = g_mime_part_get_filename(GMIME_PART(object));
    return name && g_ascii_strcasecmp(name, "winmail.dat") == 0;
}

// Text with its markup and its white space left out, for telling whether
// two bodies say the same.
QString plainWords(const QString& text, bool html)
{
    QString plain = text;
    if (html) {
        static const QRegularExpression hidden(QStringLiteral("<(style|script|head)\\b.*?</\\1\\s*>"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        // Hidden elements go first so their text is not kept once the tags are stripped.
        plain.remove(hidden).remove(tags);
        plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    }
    static const QRegularExpression space(QStringLiteral("[\\s\\x{00A0}]+"));
    // All white space is removed, not collapsed, and case is folded: "<p>Hello&nbsp; World</p>"
    // and "hello\nworld" both become "helloworld".
    return plain.replace(space, QString()).toCaseFolded();
}

// The words of the message's own text parts, TNEF parts and attached
// messages aside.
void ownWords(GMimeObject* object, QString& words, int depth)
{
    // TNEF parts are left out so a TNEF body is never compared with itself; attached messages are
    // neither multiparts nor parts, so their text is left out as well.
    if (!object || depth > MaxDepth || isTnef(object))
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            ownWords(g_mime_multipart_get_part(multipart, i), words, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    const QString type = reader::mimeType(object);
    if (type != u"text/plain" && type != u"text/html")
        return;
    GMimePart* part = GMIME_PART(object);
    const QString text = reader::decodeText(reader::decodedContent(part),
                                            reader::contentTypeParameter(object, "charset"), type == u"text/html");
    words += plainWords(text, type == u"text/html");
}

// What the TNEF part stands for, or null when it cannot be read.
GMimeObject* replacement(GMimePart* part, const QString& ownText)
{
    // The decoded size is checked before the content is fetched.
    if (reader::decodedSize(part) > MaxTnefSize) {
        qCDebug(lcEngine) << "A TNEF part larger than" << MaxTnefSize << "bytes stays an attachment";
        return nullptr;
    }
    const QByteArray bytes = reader::decodedContent(part);
    // Bytes without the TNEF signature stay an attachment with nothing logged.
    if (!LooksLikeTnef(bytes))
        return nullptr;
    OutlookMessage message;
    try {
        message = ReadTnef(bytes);
    } catch (const Failure& failure) {
        qCDebug(lcEngine) << "A TNEF part cannot be read and stays an attachment:" << failure.description;
        return nullptr;
    }
    const ChosenBody body = ChooseBody(message);
    const QString bodyWords = plainWords(QString::fromUtf8(body.content), body.kind == ChosenBody::Html);
    // The body is kept only when it has words and they do not already occur, as one run, inside
    // the message's own text; a TNEF body repeating the message's text/plain body is thus dropped.
    const bool withBody = body.kind != ChosenBody::None && !bodyWords.isEmpty() && !ownText.contains(bodyWords);
    qCDebug(lcEngine) << "A TNEF part is shown as its" << (withBody ? "body and attachments" : "attachments");
    // The written MIME is parsed back so the caller can put it into the tree as a part; the
    // returned part carries a reference the caller must release.
    ByteSink sink;
    try {
        WriteContentMime(message, sink, withBody);
    } catch (const Failure& failure) {
        qCDebug(lcEngine) << "A TNEF part cannot be read and stays an attachment:" << failure.description;
        return nullptr;
    }
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(sink.bytes.constData(), size_t(sink.bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return g_mime_parser_construct_part(parser.get(), reader::parserOptions());
}

void expand(GMimeObject* object, const QString& ownText, int depth);

// Whether the object holds a TNEF part, in an attached message too.
bool holdsTnef(GMimeObject* object, int depth)
{
    if (!object || depth > MaxDepth)
        return false;
    if (isTnef(object))
        return true;
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner && holdsTnef(g_mime_message_get_mime_part(inner), depth + 1);
    }
    if (!GMIME_IS_MULTIPART(object))
        return false;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        if (holdsTnef(g_mime_multipart_get_part(multipart, i), depth + 1))
            return true;
    return false;
}

void expandMessage(GMimeMessage* message, int depth)
{
    GMimeObject* top = g_mime_message_get_mime_part(message);
    // Checked first because gathering the message's words decodes every text part.
    if (!top || depth > MaxDepth || !holdsTnef(top, depth))
        return; // most messages: their text is never read here
    QString words;
    // The words come from the whole message, so a TNEF part deep in a multipart is compared with
    // all of the message's own text.
    ownWords(top, words, 0);
    // A message whose top part is the TNEF part gets the replacement as its whole MIME part.
    if (isTnef(top)) {
        if (GMimeObject* parts = replacement(GMIME_PART(top), words)) {
            g_mime_message_set_mime_part(message, parts);
            // The message keeps its own reference to the new part, so the one from parsing is
            // dropped.
            g_object_unref(parts);
        }
        return;
    }
    expand(top, words, depth + 1);
}

void expand(GMimeObject* object, const QString& ownText, int depth)
{
    if (!object || depth > MaxDepth)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message is handled as a message of its own, with its own words and its own
        // TNEF parts.
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            expandMessage(inner, depth + 1);
        return;
    }
    if (!GMIME_IS_MULTIPART(object))
        return;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        if (isTnef(child)) {
            if (GMimeObject* parts = replacement(GMIME_PART(child), ownText)) {
                // The replaced child comes back with a reference that is released here, as is the
                // reference from parsing, since the multipart holds its own.
                GMimeObject* old = g_mime_multipart_replace(multipart, i, parts);
                if (old)
                    g_object_unref(old);
                g_object_unref(parts);
            }
        } else {
            expand(child, ownText, depth + 1);
        }
    }
}

} // namespace

void ExpandTnefParts(GMimeMessage* message)
{
    if (message)
        expandMessage(message, 0);
}

} // namespace qm::engine::outlook
