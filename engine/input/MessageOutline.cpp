/*
 * Works out, for the step that prepares a file, which charset a message declares and where in the
 * file's bytes the first HTML part the renderer shows lies. OutlineMessage first repairs the bytes
 * and maps positions in the repaired bytes back to the given ones. OutlineMessageFile parses a
 * large file straight from its descriptor, once ScanMessageFile has cleared it, so its positions
 * need no mapping. Both share outlineOf, which reads the bounds of the HTML part's stream.
 */
#include "MessageOutline.h"

#include "reader/GMimeSupport.h"
#include "reader/MessageFileScan.h"
#include "reader/MessageParse.h"
#include "reader/MessageRenderer.h"
#include "reader/MessageRepair.h"

#include <unistd.h>

namespace qm::engine {

using namespace reader;

namespace {

// The outline of a parsed message; `end` is where the bytes end, `toGiven`
// maps a parsed position to the bytes as given.
template<typename ToGiven>
MessageOutline outlineOf(const ParsedMessage& message, qint64 end, ToGiven toGiven)
{
    MessageOutline outline;
    outline.declaredCharset = declaredCharset(message.get());
    GMimePart* html = firstRenderedHtmlPart(message.get());
    // Base64 HTML's markup does not appear in the file, so it gets no range.
    if (!html || g_mime_part_get_content_encoding(html) == GMIME_CONTENT_ENCODING_BASE64)
        return outline;
    GMimeDataWrapper* content = g_mime_part_get_content(html);
    GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    // A negative start means the stream has no known place in the bytes.
    if (!stream || stream->bound_start < 0)
        return outline;
    // An open end runs to the end of the bytes.
    const qint64 last = stream->bound_end < 0 ? end : stream->bound_end;
    if (last < stream->bound_start)
        return outline;
    outline.htmlBegin = toGiven(qsizetype(stream->bound_start));
    outline.htmlEnd = toGiven(qsizetype(last));
    return outline;
}

} // namespace

std::optional<MessageOutline> OutlineMessageFile(int fd, qint64 size)
{
    const std::optional<qint64> budgetEnd = ScanMessageFile(fd, size);
    if (!budgetEnd)
        return std::nullopt;
    ensureGMime();
    // The GMime stream takes ownership of its descriptor, so it gets a copy and the caller's fd
    // stays open.
    const int duplicate = ::dup(fd);
    if (duplicate < 0)
        return std::nullopt;
    GRef<GMimeStream> source(g_mime_stream_fs_new(duplicate));
    // Parsing stops at the end the scan allowed.
    const ParsedMessage message = parseMessageStream(source.get(), *budgetEnd);
    if (!message)
        return std::nullopt;
    return outlineOf(message, size, [](qsizetype at) { return at; });
}

MessageOutline OutlineMessage(const QByteArray& bytes)
{
    ensureGMime();
    MessageOutline outline;
    const MessageRepair repair(bytes);
    const ParsedMessage message = parseMessage(repair.bytes());
    if (!message) {
        // Bytes that do not parse but read as HTML are treated as HTML throughout, from the
        // repaired text's start to the end of the given bytes.
        if (!repair.text().isEmpty() && looksLikeHtml(repair.text())) {
            outline.htmlBegin = repair.toGiven(0);
            outline.htmlEnd = bytes.size();
        }
        return outline;
    }
    return outlineOf(message, repair.bytes().size(), [&](qsizetype at) { return repair.toGiven(at); });
}

QString DecodeHeaderValue(const QByteArray& raw, const QByteArray& charset)
{
    return decodeHeaderText(raw, charset);
}

} // namespace qm::engine
