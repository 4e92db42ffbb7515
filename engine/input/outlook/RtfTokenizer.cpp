/*
 * Splits RTF into tokens one call of next() at a time, keeping only a byte position and a count of
 * binary bytes owed by a preceding \binN, so a caller pulls tokens until one comes back with the
 * End kind. Every token's bytes are views into the RTF given at construction, which must outlive
 * them. The free functions serve a reader of those tokens: a font's \fcharsetN becomes a code
 * page, bytes in that page become text, and a few control words become their characters.
 */
#include "RtfTokenizer.h"

#include "Properties.h"

#include "engine/input/reader/CharsetDecoding.h"

namespace qm::engine::outlook {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of one hex digit, or -1 when the character is none, so a caller can reject a
// half-written \'h.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfToken RtfTokenizer::next()
{
    RtfToken t;
    const qsizetype size = rtf_.size();
    // After \binN the next call returns the N raw bytes as one Binary token even when they hold
    // braces or backslashes; N is cut to what is left, so "\bin100 " with 40 bytes after it yields
    // those 40.
    if (pendingBinary_ >= 0) {
        const qsizetype n = qsizetype(std::min<qint64>(pendingBinary_, size - at_));
        pendingBinary_ = -1;
        t.kind = RtfToken::Binary;
        t.word = rtf_.sliced(at_, n);
        at_ += n;
        return t;
    }
    // Line ends between tokens are no text.
    while (at_ < size && (rtf_[at_] == '\r' || rtf_[at_] == '\n'))
        ++at_;
    if (at_ >= size)
        return t;
    const char c = rtf_[at_];
    if (c == '{') {
        ++at_;
        t.kind = RtfToken::Open;
        return t;
    }
    if (c == '}') {
        ++at_;
        t.kind = RtfToken::Close;
        return t;
    }
    // A text run stops at anything that begins another token, or at a line end, which the loop
    // above skips.
    if (c != '\\') {
        const qsizetype begin = at_;
        while (at_ < size && rtf_[at_] != '\\' && rtf_[at_] != '{' && rtf_[at_] != '}' && rtf_[at_] != '\r' &&
               rtf_[at_] != '\n')
            ++at_;
        t.kind = RtfToken::Text;
        t.word = rtf_.sliced(begin, at_ - begin);
        return t;
    }
    ++at_;
    // A lone backslash as the last byte yields an End token.
    if (at_ >= size)
        return t;
    const char d = rtf_[at_];
    // Any non-letter after the backslash is a control symbol, so \{ gives the symbol '{'; \' with
    // two hex digits is a byte instead, while \' with a bad digit falls through as the symbol
    // '\''.
    if (!isLetter(d)) {
        ++at_;
        if (d == '\'') {
            const int high = at_ < size ? hexValue(rtf_[at_]) : -1;
            const int low = at_ + 1 < size ? hexValue(rtf_[at_ + 1]) : -1;
            if (high >= 0 && low >= 0) {
                at_ += 2;
                t.kind = RtfToken::Hex;
                t.byte = quint8(high * 16 + low);
                return t;
            }
        }
        t.kind = RtfToken::Symbol;
        // A backslash before a line end stands for \par.
        t.symbol = (d == '\r' || d == '\n') ? '\n' : d;
        return t;
    }
    const qsizetype begin = at_;
    // Example: "\fs24 " gives the word "fs" with parameter 24, and the space after it, the word's
    // delimiter, is consumed.
    while (at_ < size && isLetter(rtf_[at_]) && at_ - begin < 32)
        ++at_;
    t.kind = RtfToken::Word;
    t.word = rtf_.sliced(begin, at_ - begin);
    while (at_ < size && isLetter(rtf_[at_])) // a longer word is cut, its rest dropped
        ++at_;
    bool negative = false;
    // A minus counts only when a digit follows, so in "\li-x" the '-' is left to be read as text.
    if (at_ + 1 < size && rtf_[at_] == '-' && isDigit(rtf_[at_ + 1])) {
        negative = true;
        ++at_;
    }
    if (at_ < size && isDigit(rtf_[at_])) {
        qint64 value = 0;
        int digits = 0;
        while (at_ < size && isDigit(rtf_[at_])) {
            // Digits past the tenth are consumed but ignored: "\x12345678901" gives 1234567890,
            // while ten nines exceed the int range and are clamped to 2147483647.
            if (digits++ < 10)
                value = value * 10 + (rtf_[at_] - '0');
            ++at_;
        }
        value = std::min<qint64>(value, 0x7FFFFFFF);
        t.hasParameter = true;
        t.parameter = int(negative ? -value : value);
    }
    if (at_ < size && rtf_[at_] == ' ')
        ++at_;
    if (t.word == "bin" && t.hasParameter && t.parameter > 0)
        pendingBinary_ = t.parameter;
    return t;
}

// Maps the listed \fcharset numbers to code pages; any other number gives 0.
int CodepageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

QString DecodeCodepage(const QByteArray& bytes, int codepage)
{
    QByteArray charset = CharsetOfCodepage(codepage);
    // The bytes are code-page text, so no charset, or a UTF-16 one, is read as windows-1252
    // instead.
    if (charset.isEmpty() || charset.startsWith("utf-16"))
        charset = "windows-1252";
    const QString text = reader::convertCharset(bytes, charset);
    // When the conversion gives a null string, the bytes are taken as Latin-1, so each byte still
    // becomes a character.
    return text.isNull() ? QString::fromLatin1(bytes) : text;
}

// Only these seven words have a character; any other gives an empty string, which a caller can
// take as a word to ignore.
QString RtfSymbolCharacter(QByteArrayView word)
{
    if (word == "lquote") return QStringLiteral("\u2018");
    if (word == "rquote") return QStringLiteral("\u2019");
    if (word == "ldblquote") return QStringLiteral("\u201C");
    if (word == "rdblquote") return QStringLiteral("\u201D");
    if (word == "bullet") return QStringLiteral("\u2022");
    if (word == "endash") return QStringLiteral("\u2013");
    if (word == "emdash") return QStringLiteral("\u2014");
    return {};
}

} // namespace qm::engine::outlook
