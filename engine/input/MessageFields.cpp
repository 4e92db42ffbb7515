/*
 * Parses a whole message with GMime and pulls out what a load-file row shows: From, To, Cc and
 * Subject as decoded header text with runs of whitespace collapsed, the Message-ID, the date with
 * its own UTC offset, and the attachment names. The names come from a recursive walk of the MIME
 * tree that descends only through multiparts. A part that is neither a multipart nor a leaf part,
 * such as an attached message, adds nothing.
 */
#include "MessageFields.h"

#include "reader/GMimeSupport.h"

#include <vector>

namespace qm::engine {

using namespace reader;

namespace {

constexpr int MaxDepth = 64;
constexpr int MaxAttachments = 10000;

// Adds the file name of each leaf part that has one, except inline images. The depth cap stops
// deep nesting from exhausting the stack. The count is checked on entry and each leaf adds at most
// one name, so the list never passes MaxAttachments.
void attachmentsOf(GMimeObject* object, QStringList& names, int depth)
{
    if (!object || depth > MaxDepth || names.size() >= MaxAttachments)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            attachmentsOf(g_mime_multipart_get_part(multipart, i), names, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    const char* name = g_mime_part_get_filename(GMIME_PART(object));
    // simplified() collapses inner whitespace, so a name made only of blanks becomes empty and is
    // skipped below.
    const QString text = name ? QString::fromUtf8(name).simplified() : QString();
    const char* disposition = g_mime_object_get_disposition(object);
    const bool inlinePicture = disposition && g_ascii_strcasecmp(disposition, "inline") == 0 &&
                               mimeType(object).startsWith(QLatin1String("image/"));
    if (!text.isEmpty() && !inlinePicture)
        names << text;
}

} // namespace

MessageFields ReadMessageFields(const QByteArray& bytes)
{
    ensureGMime();
    MessageFields fields;
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    if (!message)
        return fields;
    GMimeObject* object = GMIME_OBJECT(message.get());
    fields.from = headerText(object, "From").simplified();
    fields.to = headerText(object, "To").simplified();
    fields.cc = headerText(object, "Cc").simplified();
    fields.subject = headerText(object, "Subject").simplified();
    if (const char* id = g_mime_message_get_message_id(message.get()))
        fields.messageId = QString::fromUtf8(id).simplified();
    if (GDateTime* date = g_mime_message_get_date(message.get())) {
        // The offset comes in microseconds; for +02:00 it is 7200000000, which divided by
        // G_TIME_SPAN_SECOND gives 7200 seconds.
        const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        fields.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC, offset);
    }
    attachmentsOf(g_mime_message_get_mime_part(message.get()), fields.attachments, 0);
    return fields;
}

} // namespace qm::engine
