/*
 * Builds RTF into a byte buffer: control words, groups, raw bytes, escaped text and hex dumps. The
 * flag m_needsDelimiter records that a control word was written last, so the next plain character
 * first gets a space that ends the word; braces, newlines, raw bytes and escapes clear the flag,
 * since they already end it. Raw bytes written after a word must therefore start with a character
 * that ends the word.
 */
#include "RtfOutput.h"

#include "RtfCodePage.h"

#include <charconv>

namespace qm::engine {

namespace {
constexpr char HexDigits[] = "0123456789abcdef";
}

void RtfOutput::delimit()
{
    if (m_needsDelimiter) {
        m_out.append(' ');
        m_needsDelimiter = false;
    }
}

void RtfOutput::appendNumber(qint64 value)
{
    char buffer[24];
    // to_chars needs at most 20 characters for a 64-bit value, so 24 bytes always suffice.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr - buffer);
}

void RtfOutput::word(const char* name)
{
    m_out.append('\\').append(name);
    m_needsDelimiter = true;
}

void RtfOutput::word(const char* name, qint64 value)
{
    // The number follows the name directly, as in \fs22; a negative value keeps its sign, as \sl
    // needs for exact spacing.
    m_out.append('\\').append(name);
    appendNumber(value);
    m_needsDelimiter = true;
}

void RtfOutput::open()
{
    m_out.append('{');
    m_needsDelimiter = false;
}

void RtfOutput::close()
{
    m_out.append('}');
    m_needsDelimiter = false;
}

void RtfOutput::newline()
{
    m_out.append('\n');
    m_needsDelimiter = false;
}

void RtfOutput::raw(QByteArrayView bytes)
{
    m_out.append(bytes);
    m_needsDelimiter = false;
}

void RtfOutput::text(QStringView text)
{
    const qsizetype n = text.size();
    // Walks UTF-16 units and hands each one its successor, so that a surrogate pair is written as
    // one character and its low half is skipped.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    bool skipNext = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        appendCharacter(units[i], i + 1 < n ? units[i + 1] : 0, skipNext);
    }
}

void RtfOutput::appendCharacter(char16_t c, char16_t next, bool& skipNext)
{
    // Printable ASCII goes out as itself after any pending delimiter, with backslash and braces
    // escaped.
    if (c >= 0x20 && c < 0x7F) {
        delimit();
        if (c == '\\' || c == '{' || c == '}')
            m_out.append('\\');
        m_out.append(char(c));
        return;
    }
    switch (c) {
    case u'\t': word("tab"); return;
    case 0x2028: // line separator (a <br>)
    case 0x2029:
    case u'\n':
    case u'\r': word("line"); return;
    // Non-breaking space, optional hyphen and non-breaking hyphen have RTF control symbols, which
    // need no delimiter.
    case 0x00A0: m_out.append("\\~"); m_needsDelimiter = false; return;
    case 0x00AD: m_out.append("\\-"); m_needsDelimiter = false; return;
    case 0x2011: m_out.append("\\_"); m_needsDelimiter = false; return;
    case 0xFFFC: return; // object replacement: pictures are written by the caller
    default: break;
    }
    if (c < 0x20 || c == 0x7F)
        return; // control characters have no place in a document
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        // A character beyond the BMP: both halves of the pair, signed 16-bit.
        m_out.append("\\u");
        appendNumber(qint16(c));
        m_out.append("?\\u");
        appendNumber(qint16(next));
        m_out.append('?');
        m_needsDelimiter = false;
        skipNext = true;
        return;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        delimit();
        m_out.append('?'); // a lone surrogate is no character
        return;
    }
    m_out.append("\\u");
    appendNumber(qint16(c));
    const int fallback = Windows1252Byte(c);
    if (fallback >= 0x80) {
        const char escaped[4] = {'\\', '\'', HexDigits[fallback >> 4], HexDigits[fallback & 15]};
        m_out.append(escaped, 4);
    } else {
        m_out.append('?');
    }
    m_needsDelimiter = false;
}

void RtfOutput::hex(QByteArrayView bytes)
{
    constexpr qsizetype PerLine = 64;
    const qsizetype n = bytes.size();
    const qsizetype start = m_out.size();
    // The buffer is grown once to the most the dump can take (a leading newline, two digits per
    // byte, a newline after every 64 bytes, one spare byte) and then cut back to what was written.
    m_out.resize(start + 1 + n * 2 + n / PerLine + 1);
    char* p = m_out.data() + start;
    *p++ = '\n';
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *p++ = HexDigits[b >> 4];
        *p++ = HexDigits[b & 15];
        if ((i + 1) % PerLine == 0)
            *p++ = '\n';
    }
    m_out.resize(p - m_out.data());
    m_needsDelimiter = false;
}

} // namespace qm::engine
