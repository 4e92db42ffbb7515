/*
 * Gets a message's subject and Message-ID, either from an already parsed message or by parsing its
 * header lines alone.
 */
#include "MessageSummary.h"

#include "reader/GMimeSupport.h"

namespace qm::engine {

using namespace reader;

InputMessage SummaryOf(GMimeMessage* message)
{
    InputMessage m;
    if (!message)
        return m;
    m.subject = headerText(GMIME_OBJECT(message), "Subject");
    if (const char* id = g_mime_message_get_message_id(message))
        m.messageId = QString::fromUtf8(id);
    return m;
}

InputMessage SummaryOfHeader(const QByteArray& header)
{
    ensureGMime();
    // The extra newline supplies the empty line that ends the header when the caller's bytes stop
    // just after the last field.
    const QByteArray bytes = header + "\n";
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    return SummaryOf(message.get());
}

} // namespace qm::engine
