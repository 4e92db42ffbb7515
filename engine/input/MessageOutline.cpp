#include "MessageOutline.h"

#include "reader/GMimeSupport.h"
#include "reader/MessageParse.h"
#include "reader/MessageRenderer.h"
#include "reader/MessageRepair.h"

namespace qm::engine {

using namespace reader;

MessageOutline OutlineMessage(const QByteArray& bytes)
{
    ensureGMime();
    MessageOutline outline;
    const MessageRepair repair(bytes);
    const ParsedMessage message = parseMessage(repair.bytes());
    if (!message) {
        if (!repair.text().isEmpty() && looksLikeHtml(repair.text())) {
            outline.htmlBegin = repair.toGiven(0);
            outline.htmlEnd = bytes.size();
        }
        return outline;
    }
    outline.declaredCharset = declaredCharset(message.get());
    GMimePart* html = firstRenderedHtmlPart(message.get());
    if (!html || g_mime_part_get_content_encoding(html) == GMIME_CONTENT_ENCODING_BASE64)
        return outline;
    GMimeDataWrapper* content = g_mime_part_get_content(html);
    GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!stream || stream->bound_start < 0)
        return outline;
    // An open end runs to the end of the bytes.
    const qint64 end = stream->bound_end < 0 ? repair.bytes().size() : stream->bound_end;
    if (end < stream->bound_start)
        return outline;
    outline.htmlBegin = repair.toGiven(qsizetype(stream->bound_start));
    outline.htmlEnd = repair.toGiven(qsizetype(end));
    return outline;
}

QString DecodeHeaderValue(const QByteArray& raw, const QByteArray& charset)
{
    return decodeHeaderText(raw, charset);
}

} // namespace qm::engine
