/*
 * Judges whether bytes hold a plausible MIME message and parses it with GMime, stopping the parser
 * at the boundary line past the part budget. partBudgetEnd feeds each line to a BoundaryBudget,
 * which learns boundary names from "boundary=" declarations and counts the lines that begin with
 * "--" and one of those names. parseMessage checks how the bytes begin, finds that budget end, and
 * wraps either the caller's bytes or a given stream cut at it. construct then parses the wrapped
 * stream and drops a result whose header has no known field. The ParsedMessage keeps the stream
 * its parts read from, so it is released only after the message.
 */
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

// Names are compared without letter case, and the first matching field ends the search; fields
// without a name are skipped.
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

bool BoundaryBudget::pastBudget(QByteArrayView text, bool mayDeclare)
{
    // A line can count only once some boundary has been declared, so an early "--" line costs
    // nothing.
    if (text.startsWith("--") && !boundaries_.isEmpty()) {
        // "--boundary", "--boundary--", maybe with white space after.
        QByteArrayView name = text.sliced(2).trimmed();
        // A closing line "--abc--" drops its trailing "--", unless "abc--" is itself a declared
        // name. The line that takes lines_ past budget_ is the answer: with a budget of 2, the
        // third boundary line.
        if (name.endsWith("--") && !boundaries_.contains(name.toByteArray()))
            name.chop(2);
        if (boundaries_.contains(name.toByteArray()) && ++lines_ > budget_)
            return true;
    }
    // A declaration, in a field or a folded line of one.
    for (qsizetype at = 0; mayDeclare && (at = text.indexOf("oundary", at)) >= 0;) {
        at += 7;
        // The byte before "oundary" must be 'b' or 'B': OR-ing 0x20 lowers an ASCII capital. With
        // at < 8 there is no room for that byte.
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
        // A quoted value runs to the next quote, or to the end of the line. An unquoted one stops
        // at ';', a space, a tab or CR. For 'boundary="abc"' the stored name is abc, and an empty
        // value is not stored.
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
            boundaries_.insert(text.sliced(i, stop - i).toByteArray());
    }
    return false;
}

qsizetype partBudgetEnd(QByteArrayView bytes, int budget)
{
    static constexpr char Declared[] = "oundary"; // of "boundary", any letter case of its "b"
    static constexpr size_t DeclaredLength = sizeof Declared - 1;
    BoundaryBudget lines(budget);
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    // The next declaration is looked for in the whole text at once, not line by
    // line: most lines hold none.
    const auto nextDeclaration = [&](const char* from) {
        // One search runs over the rest of the text. Lines before the match get mayDeclare false,
        // which skips pastBudget's own search for them.
        return static_cast<const char*>(::memmem(from, size_t(end - from), Declared, DeclaredLength));
    };
    const char* declaration = nextDeclaration(data);
    for (const char* line = data; line < end;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        const char* stop = lf ? lf : end;
        const bool mayDeclare = declaration && declaration < stop;
        if (lines.pastBudget(QByteArrayView(line, stop - line), mayDeclare))
            return line - data;
        // Skips every match inside this line, so the next search starts past it.
        while (declaration && declaration < stop)
            declaration = nextDeclaration(declaration + DeclaredLength);
        line = lf ? lf + 1 : end;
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
    // Clears the message before the stream, since the parts read from the stream.
    message_ = GRef<GMimeMessage>(); // the parts go first, then the stream they read
    stream_ = GRef<GMimeStream>();
    // Passing FALSE frees only the array wrapper; the bytes stay with the caller's QByteArray.
    if (borrowed_)
        g_byte_array_free(borrowed_, FALSE); // the array only, not the bytes
}

ParsedMessage parseMessage(const QByteArray& bytes, GMimeStream* source)
{
    if (!beginsLikeMessage(bytes)) {
        qCDebug(lcEngine) << "Not a message: the file does not begin with a header field";
        return {};
    }
    // The budget end is found in the whole bytes, even when a source stream is parsed instead.
    const qsizetype budgetEnd = partBudgetEnd(bytes);
    if (source)
        return parseMessageStream(source, budgetEnd);
    ParsedMessage parsed;
    // The stream only reads the array, so it may wrap the bytes in place.
    parsed.borrowed_ = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.constData())),
                                             gsize(budgetEnd >= 0 ? budgetEnd : bytes.size()));
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream.get()), parsed.borrowed_);
    parsed.construct(std::move(stream), budgetEnd);
    return parsed;
}

ParsedMessage parseMessageStream(GMimeStream* source, qsizetype budgetEnd)
{
    ParsedMessage parsed;
    // A substream ends at the budget cut. Otherwise the source gets a reference of its own, which
    // stream_ releases.
    parsed.construct(budgetEnd >= 0 ? GRef<GMimeStream>(g_mime_stream_substream(source, 0, budgetEnd))
                                    : GRef<GMimeStream>(GMIME_STREAM(g_object_ref(source))),
                     budgetEnd);
    return parsed;
}

void ParsedMessage::construct(GRef<GMimeStream> stream, qsizetype budgetEnd)
{
    ParsedMessage& parsed = *this;
    parsed.stream_ = std::move(stream);
    parsed.partsLeftOut_ = budgetEnd >= 0;
    if (parsed.partsLeftOut_)
        qCDebug(lcEngine) << "The message has more than" << MaxBoundaryLines
                          << "boundary lines; it is read up to byte" << budgetEnd;
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(parsed.stream_.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    parsed.message_ = GRef<GMimeMessage>(g_mime_parser_construct_message(parser.get(), parserOptions()));
    GMimeMessage* message = parsed.message_.get();
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    // A message is kept only if its own header has a known or X- field, or its top part has such a
    // field or a Content-* field.
    if (message && !hasKnownField(GMIME_OBJECT(message), false) && !(top && hasKnownField(top, true))) {
        qCDebug(lcEngine) << "Not a message: its header has no field a message would have";
        parsed.message_ = GRef<GMimeMessage>();
    }
}

bool looksLikeHtml(const QByteArray& bytes)
{
    // Only the first 4096 bytes, read as Latin-1, are searched, without letter case, before
    // falling back to Qt::mightBeRichText.
    const QString head = QString::fromLatin1(bytes.left(4096));
    return head.contains(u"<html", Qt::CaseInsensitive) || head.contains(u"<!doctype html", Qt::CaseInsensitive)
        || head.contains(u"<body", Qt::CaseInsensitive) || Qt::mightBeRichText(head);
}

} // namespace qm::engine::reader
