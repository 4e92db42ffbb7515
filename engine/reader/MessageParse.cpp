/*
 * Decides whether bytes hold an email message and parses them with GMime, or whether they read as
 * an HTML page. parseMessage requires the bytes to pass beginsLikeMessage and then parses them
 * with the shared lenient options. It keeps the result only when the message, or its top part,
 * carries a recognised header field, so text that merely opens with "word:" is not taken for a
 * message.
 */
#include "MessageParse.h"

#include "MessageRepair.h"

#include <QString>
#include <QTextDocument>

namespace qm::engine::reader {

namespace {

// Returns true on the first field that is an X- field, a Content-* field (only when contentFields
// is set), or one of the known names. Names are compared without regard to case.
bool hasKnownField(GMimeObject* object, bool contentFields)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    static const char* const known[] = {"from", "to", "cc", "subject", "date", "message-id", "mime-version",
                                        "received", "return-path", "delivered-to", "sender",
                                        "reply-to", "x-mailer", "user-agent", "in-reply-to", "references"};
    for (int i = 0; i < count; ++i) {
        const char* name = g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i));
        if (!name)
            continue;
        if (g_ascii_strncasecmp(name, "x-", 2) == 0)
            return true;
        // The parser files a message's Content-* fields under its top part.
        if (contentFields && g_ascii_strncasecmp(name, "content-", 8) == 0)
            return true;
        for (const char* k : known)
            if (g_ascii_strcasecmp(name, k) == 0)
                return true;
    }
    return false;
}

} // namespace

GRef<GMimeMessage> parseMessage(const QByteArray& bytes, GMimeStream* source)
{
    if (!beginsLikeMessage(bytes))
        return {};
    // Without a caller's stream, the bytes are wrapped in a memory stream, and copy holds the
    // reference this function created.
    GRef<GMimeStream> copy;
    if (!source) {
        copy = GRef<GMimeStream>(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
        source = copy.get();
    }
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(source));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    if (!message)
        return {};
    GMimeObject* top = g_mime_message_get_mime_part(message.get());
    // Content-* fields count only on the top part. A message with no qualifying field on either
    // level is discarded and null is returned.
    if (hasKnownField(GMIME_OBJECT(message.get()), false) || (top && hasKnownField(top, true)))
        return message;
    return {};
}

bool looksLikeHtml(const QByteArray& bytes)
{
    // Only the first 4096 bytes are examined. They are read as Latin-1, so every byte becomes one
    // character whatever the real encoding.
    const QString head = QString::fromLatin1(bytes.left(4096));
    return head.contains(u"<html", Qt::CaseInsensitive) || head.contains(u"<!doctype html", Qt::CaseInsensitive)
        || head.contains(u"<body", Qt::CaseInsensitive) || Qt::mightBeRichText(head);
}

} // namespace qm::engine::reader
