/*
 * Small helpers around GMime shared by the readers: one-time library initialisation, a single
 * shared lenient parser-options object, and conversions of part content, header values and content
 * types into Qt types.
 */
#include "GMimeSupport.h"

#include <mutex>

namespace qm::engine::reader {

void ensureGMime()
{
    // call_once runs g_mime_init exactly once, even when the first calls come from several
    // threads.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* parserOptions()
{
    // The options are built by the static initializer on first use, are never freed, and are
    // shared by every caller.
    static GMimeParserOptions* options = [] {
        ensureGMime();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // Loose compliance modes make the parser tolerate malformed addresses, parameters and
        // encoded words instead of rejecting them.
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
        // These are the charsets tried in order for text that declares none; the list ends with a
        // null.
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
    // Writing the data wrapper to a memory stream decodes its transfer encoding. The stream's byte
    // array is then copied into the QByteArray before the stream reference is dropped.
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QString headerText(GMimeObject* object, const char* name)
{
    const char* value = g_mime_object_get_header(object, name);
    // simplified() folds the line breaks of a folded header and any runs of whitespace into single
    // spaces.
    return value ? QString::fromUtf8(value).simplified() : QString();
}

QString mimeType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // A part without a content type reads as text/plain, and a missing media type or subtype falls
    // back to "text" or "plain". The result is lowercased.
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
    return value ? QByteArray(value) : QByteArray();
}

} // namespace qm::engine::reader
