#include "MessageParse.h"

#include "MessageRepair.h"

#include "engine/document/EngineLog.h"

#include <QSet>
#include <QString>
#include <QTextDocument>

#include <cstring>
#include <utility>

namespace qm::engine::reader {

namespace {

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

qsizetype partBudgetEnd(QByteArrayView bytes, int budget)
{
    static constexpr char kDeclared[] = "oundary"; // of "boundary", any letter case of its "b"
    static constexpr size_t kDeclaredLength = sizeof kDeclared - 1;
    QSet<QByteArray> boundaries;
    int lines = 0;
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    // The next declaration is looked for in the whole text at once, not line by
    // line: most lines hold none.
    const auto nextDeclaration = [&](const char* from) {
        return static_cast<const char*>(::memmem(from, size_t(end - from), kDeclared, kDeclaredLength));
    };
    const char* declaration = nextDeclaration(data);
    for (const char* line = data; line < end;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        const char* next = lf ? lf + 1 : end;
        const QByteArrayView text(line, (lf ? lf : end) - line);
        if (text.startsWith("--") && !boundaries.isEmpty()) {
            // "--boundary", "--boundary--", maybe with white space after.
            QByteArrayView name = text.sliced(2).trimmed();
            if (name.endsWith("--") && !boundaries.contains(name.toByteArray()))
                name.chop(2);
            if (boundaries.contains(name.toByteArray()) && ++lines > budget)
                return line - data;
        }
        // A declaration, in a field or a folded line of one.
        for (; declaration && declaration < line + text.size(); declaration = nextDeclaration(declaration + kDeclaredLength)) {
            const qsizetype at = (declaration - line) + qsizetype(kDeclaredLength);
            if (at < 8 || (text[at - 8] | 0x20) != 'b')
                continue;
            qsizetype i = at;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (i >= text.size() || text[i] != '=')
                continue;
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            qsizetype stop = i;
            if (i < text.size() && text[i] == '"') {
                stop = text.indexOf('"', ++i);
                if (stop < 0)
                    stop = text.size();
            } else {
                while (stop < text.size() && text[stop] != ';' && text[stop] != ' ' && text[stop] != '\t' &&
                       text[stop] != '\r')
                    ++stop;
            }
            if (stop > i)
                boundaries.insert(text.sliced(i, stop - i).toByteArray());
        }
        line = next;
    }
    return -1;
}

ParsedMessage::ParsedMessage(ParsedMessage&& other) noexcept
    : message_(std::move(other.message_)), stream_(std::move(other.stream_)),
      borrowed_(std::exchange(other.borrowed_, nullptr)), partsLeftOut_(other.partsLeftOut_)
{
}

ParsedMessage::~ParsedMessage()
{
    message_ = GRef<GMimeMessage>(); // the parts go first, then the stream they read
    stream_ = GRef<GMimeStream>();
    if (borrowed_)
        g_byte_array_free(borrowed_, FALSE); // the array only, not the bytes
}

ParsedMessage parseMessage(const QByteArray& bytes, GMimeStream* source)
{
    ParsedMessage parsed;
    if (!beginsLikeMessage(bytes)) {
        qCDebug(lcEngine) << "Not a message: the file does not begin with a header field";
        return parsed;
    }
    const qsizetype budgetEnd = partBudgetEnd(bytes);
    parsed.partsLeftOut_ = budgetEnd >= 0;
    if (parsed.partsLeftOut_)
        qCDebug(lcEngine) << "The message has more than" << MaxBoundaryLines
                          << "boundary lines; it is read up to byte" << budgetEnd;
    if (source) {
        parsed.stream_ = budgetEnd >= 0 ? GRef<GMimeStream>(g_mime_stream_substream(source, 0, budgetEnd))
                                        : GRef<GMimeStream>(GMIME_STREAM(g_object_ref(source)));
    } else {
        // The stream only reads the array, so it may wrap the bytes in place.
        parsed.borrowed_ = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.constData())),
                                                 gsize(budgetEnd >= 0 ? budgetEnd : bytes.size()));
        parsed.stream_ = GRef<GMimeStream>(g_mime_stream_mem_new());
        g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(parsed.stream_.get()), parsed.borrowed_);
    }
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(parsed.stream_.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    parsed.message_ = GRef<GMimeMessage>(g_mime_parser_construct_message(parser.get(), parserOptions()));
    GMimeMessage* message = parsed.message_.get();
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    if (message && !hasKnownField(GMIME_OBJECT(message), false) && !(top && hasKnownField(top, true))) {
        qCDebug(lcEngine) << "Not a message: its header has no field a message would have";
        parsed.message_ = GRef<GMimeMessage>();
    }
    return parsed;
}

bool looksLikeHtml(const QByteArray& bytes)
{
    const QString head = QString::fromLatin1(bytes.left(4096));
    return head.contains(u"<html", Qt::CaseInsensitive) || head.contains(u"<!doctype html", Qt::CaseInsensitive)
        || head.contains(u"<body", Qt::CaseInsensitive) || Qt::mightBeRichText(head);
}

} // namespace qm::engine::reader
