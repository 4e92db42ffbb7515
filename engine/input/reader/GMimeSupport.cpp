/*
 * Wraps GMime for the reader: a once-per-process initialisation, a lazily built, shared set of
 * lenient parser options, a part's decoded content either in memory or as a byte count, and header
 * decoding. Header text first goes through a pre-pass that rewrites base64 encoded words as Q
 * words and turns NUL escapes into spaces. It is then read in the body's charset when it holds raw
 * 8-bit bytes, and finally handed to GMime. mimeType checks the raw Content-Type field itself
 * before it takes GMime's parsed type.
 */
#include "GMimeSupport.h"

#include "CharsetDecoding.h"

#include <QRegularExpression>

#include <cstring>
#include <mutex>

namespace qm::engine::reader {

void ensureGMime()
{
    // call_once makes concurrent first callers wait until g_mime_init has finished, so the parser
    // options below never see an uninitialised library.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* parserOptions()
{
    // Built on first use and never freed: every caller shares this one options object for the life
    // of the process.
    static GMimeParserOptions* options = [] {
        ensureGMime();
        GMimeParserOptions* o = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
        // GMime reads the fallback list up to its null entry.
        const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        return o;
    }();
    return options;
}

QByteArray decodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    // The bytes are copied into the returned QByteArray before the GRef releases the memory stream
    // at return.
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

qint64 decodedSize(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return 0;
    // A null stream discards what is written to it but counts it, so the size is known without
    // holding the content.
    GRef<GMimeStream> counter(g_mime_stream_null_new());
    g_mime_data_wrapper_write_to_stream(content, counter.get());
    return qint64(GMIME_STREAM_NULL(counter.get())->written);
}

QByteArray base64WordsAsQWords(const QByteArray& raw)
{
    // Group 1 captures the charset and group 2 the base64 payload of each B word; the payload may
    // be empty.
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?[Bb]\\?([A-Za-z0-9+/=]*)\\?="));
    // Latin-1 maps each byte to one character, so match offsets in text are also byte offsets in
    // raw.
    const QString text = QString::fromLatin1(raw);
    QByteArray out;
    out.reserve(raw.size() * 2);
    qsizetype done = 0;
    auto matches = word.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        out += raw.mid(done, m.capturedStart() - done);
        const QByteArray bytes = QByteArray::fromBase64(m.captured(2).toLatin1());
        out += "=?" + m.captured(1).toLatin1() + "?Q?";
        for (const char c : bytes) {
            const uchar u = uchar(c);
            // Only ASCII letters and digits go literally; every other byte, including space and
            // '_', becomes an =XX escape, e.g. a space becomes "=20" and '?' becomes "=3F".
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
                out += c;
            } else {
                static const char hex[] = "0123456789ABCDEF";
                out += '=';
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        }
        out += "?=";
        done = m.capturedEnd();
    }
    // Text after the last encoded word is copied unchanged.
    out += raw.mid(done);
    return out;
}

namespace {

// A NUL that an encoded word carries is a control character like any other:
// GMime would turn it into "?" or end the text there. Q words hold it as "=00";
// in the wide charsets (UTF-16, UTF-32, UCS-2) a zero byte is half a character.
QByteArray nulsInWordsAsSpaces(const QByteArray& raw)
{
    // Without an "=00" anywhere there is nothing to rewrite.
    if (!raw.contains("=00"))
        return raw;
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?[Qq]\\?([^?]*)\\?="));
    static const QRegularExpression wide(QStringLiteral("(utf-?(16|32)|ucs-?[24])"),
                                         QRegularExpression::CaseInsensitiveOption);
    QByteArray out = raw;
    const QString text = QString::fromLatin1(raw);
    auto matches = word.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        // Words in the wide charsets are left alone, so their zero bytes stay part of their
        // characters.
        if (wide.match(m.capturedView(1)).hasMatch())
            continue;
        // Walks the payload one escape at a time; the bound keeps both hex digits inside the
        // payload. Offsets from the Latin-1 copy index out directly, and "a=00b" then decodes as
        // "a b".
        for (qsizetype i = m.capturedStart(2); i + 2 < m.capturedEnd(2); ++i) {
            if (out[i] != '=')
                continue;
            if (out[i + 1] == '0' && out[i + 2] == '0')
                out[i + 1] = '2';
            i += 2; // past the escape's two digits
        }
    }
    return out;
}

bool hasEightBit(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return true;
    return false;
}

} // namespace

QString decodeHeaderText(const QByteArray& raw, const QByteArray& charset)
{
    // Encoded words are rewritten first; text without "=?" has none and goes on unchanged.
    QByteArray value = raw.contains("=?") ? nulsInWordsAsSpaces(base64WordsAsQWords(raw)) : raw;
    // Raw 8-bit text is read in the charset the message declares for its body
    // first; GMime's guesses (UTF-8, then windows-1252) come after.
    if (!charset.isEmpty() && hasEightBit(value)) {
        // A null result means the charset is unknown or the bytes do not fit it; the bytes then
        // stay raw for GMime's fallback guesses.
        const QString converted = convertCharset(value, charset);
        if (!converted.isNull())
            value = converted.toUtf8();
    }
    // Any NUL left becomes a space, because GMime is given a C string and would stop at the first
    // NUL.
    value.replace('\0', ' ');
    const GOwnedString decoded(g_mime_utils_header_decode_text(parserOptions(), value.constData()));
    // When GMime returns nothing, the value is read as UTF-8 as it stands.
    if (!decoded)
        return QString::fromUtf8(value);
    return QString::fromUtf8(decoded.get());
}

QString headerText(GMimeObject* object, const char* name, const QByteArray& charset)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    GMimeHeader* header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    // The raw value is decoded here only when it holds encoded words or 8-bit bytes; otherwise
    // GMime's own value is used. fromRawData scans the header without copying it, and simplified()
    // collapses the folding whitespace.
    if (raw && (std::strstr(raw, "=?") || hasEightBit(QByteArray::fromRawData(raw, qsizetype(std::strlen(raw))))))
        return decodeHeaderText(QByteArray(raw), charset).simplified();
    const char* value = g_mime_object_get_header(object, name);
    return value ? QString::fromUtf8(value).simplified() : QString();
}

namespace {

bool isTokenChar(char c)
{
    // Printable ASCII above space, except the listed specials: "text" is one token, and a '/' ends
    // it.
    return uchar(c) > ' ' && uchar(c) < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// Whether the object's own Content-Type field names a type and a subtype; a
// missing field is fine (the default applies).
bool namesAType(GMimeObject* object)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    GMimeHeader* header = list ? g_mime_header_list_get_header(list, "Content-Type") : nullptr;
    if (!header)
        return true;
    const char* raw = g_mime_header_get_raw_value(header);
    const QByteArray value = QByteArray(raw ? raw : "").trimmed();
    qsizetype i = 0;
    const auto token = [&] {
        const qsizetype from = i;
        while (i < value.size() && isTokenChar(value[i]))
            ++i;
        return i > from;
    };
    // The value must start with type "/" subtype, e.g. "text/html; charset=x" passes while "text"
    // and "/html" fail.
    if (!token() || i >= value.size() || value[i] != '/')
        return false;
    ++i;
    if (!token())
        return false;
    // After the subtype only whitespace may come, then the end or a ';' before parameters, so
    // "text/html x" fails.
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'))
        ++i;
    return i == value.size() || value[i] == ';';
}

} // namespace

QString mimeType(GMimeObject* object)
{
    // A Content-Type that names no type means text/plain, as for a message
    // without one.
    if (!namesAType(object))
        return QStringLiteral("text/plain");
    // GMime's parsed type then supplies the names; a missing media type or subtype falls back to
    // text or plain.
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("text/plain");
    const char* media = g_mime_content_type_get_media_type(type);
    const char* sub = g_mime_content_type_get_media_subtype(type);
    return (QString::fromUtf8(media ? media : "text") + u'/' + QString::fromUtf8(sub ? sub : "plain"))
        .toLower();
}

QByteArray contentTypeParameter(GMimeObject* object, const char* name)
{
    const char* value = g_mime_object_get_content_type_parameter(object, name);
    // An absent parameter gives a null array; a present but empty one gives an empty, non-null
    // array.
    return value ? QByteArray(value) : QByteArray();
}

} // namespace qm::engine::reader
