#pragma once
// Turns the bytes of a text part into text. The order of trust: the charset the
// part declares, then (for HTML) the page's own meta charset, then UTF-8 when the
// bytes are valid UTF-8, else windows-1252. Conversion goes through GMime's iconv
// wrappers (Qt has no legacy codecs); unknown names and bytes that do not fit the
// declared charset never make it fail.

#include <QByteArray>
#include <QString>

namespace qm::engine::reader {

bool isValidUtf8(const QByteArray& bytes);

// The charset named by a <meta charset> or <meta http-equiv content-type> near the
// start of an HTML page, or empty.
QByteArray htmlMetaCharset(const QByteArray& html);

// Converts bytes in the named charset; a null string when the charset is unknown or
// when too many bytes do not belong to it. Stray bad bytes become U+FFFD.
QString convertCharset(const QByteArray& bytes, const QByteArray& charset);

QString decodeText(const QByteArray& bytes, const QByteArray& declaredCharset, bool isHtml);

} // namespace qm::engine::reader
