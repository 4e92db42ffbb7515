/*
 * Turns a text part's bytes into a QString by choosing among the declared charset, an HTML meta
 * charset, UTF-8, windows-1252 and Latin-1. decodeText orders these candidates, and convertCharset
 * converts through GMime's iconv. convertCharset returns a null string when a charset cannot be
 * opened or yields too many errors, so the next candidate is tried. Every result passes through
 * cleaned, which turns NUL characters into spaces.
 */
#include "CharsetDecoding.h"

#include "GMimeSupport.h"

#include <QList>

#include <algorithm>
#include <cerrno>

namespace qm::engine::reader {

namespace {

bool isUtf8Name(const QByteArray& canonical)
{
    // Compared against a canonical, lowercased name, so spellings that GMime maps together match
    // here.
    return canonical == "utf-8" || canonical == "utf8";
}

bool isAsciiName(const QByteArray& canonical)
{
    return canonical == "us-ascii" || canonical == "ascii" || canonical == "ansi_x3.4-1968";
}

QString cleaned(QString text)
{
    // NUL characters have no place in a rendered document.
    text.replace(QChar(0), QChar(u' '));
    return text;
}

} // namespace

bool isValidUtf8(const QByteArray& bytes)
{
    return g_utf8_validate_len(bytes.constData(), gsize(bytes.size()), nullptr);
}

QByteArray htmlMetaCharset(const QByteArray& html)
{
    // Only the first 8192 bytes are searched, lowercased, so the name returned is lowercase. at
    // steps past "<meta" so the same tag is not matched again. For example, content="text/html;
    // charset=iso-8859-1" gives "iso-8859-1" after skipping '=' and any quotes.
    const QByteArray head = html.left(8192).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at);
        at += 5;
        const qsizetype cs = tag.indexOf("charset");
        if (cs < 0)
            continue;
        qsizetype i = cs + 7;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '='))
            ++i;
        while (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        qsizetype j = i;
        while (j < tag.size() && (QChar::isLetterOrNumber(uchar(tag[j])) || tag[j] == '-' || tag[j] == '_'
                                  || tag[j] == ':' || tag[j] == '.'))
            ++j;
        if (j > i)
            return tag.mid(i, j - i);
    }
    return {};
}

QString convertCharset(const QByteArray& bytes, const QByteArray& charset)
{
    ensureGMime();
    const char* iconvName = g_mime_charset_iconv_name(charset.constData());
    iconv_t cd = g_mime_iconv_open("UTF-8", iconvName);
    // A charset iconv cannot open gives a null string, which decodeText treats as failure.
    if (cd == iconv_t(-1))
        return {};

    // A charset that lies shows itself by bytes it cannot convert; past a few of
    // them the caller's fallback does better than a page of replacement marks.
    const qsizetype allowedErrors = 8 + bytes.size() / 100;
    qsizetype errors = 0;

    QByteArray out;
    out.resize(bytes.size() * 2 + 64);
    qsizetype used = 0;
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    auto ensureRoom = [&](qsizetype more) {
        if (out.size() - used < more)
            out.resize(std::max(out.size() * 2, used + more));
    };
    bool ok = true;
    while (inLeft > 0) {
        ensureRoom(16);
        char* outp = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        used = outp - out.data();
        if (r != size_t(-1))
            continue;
        // E2BIG only means the output is full, so the buffer grows and iconv resumes where it
        // stopped.
        if (errno == E2BIG) {
            ensureRoom(out.size());
            continue;
        }
        if (++errors > allowedErrors) {
            ok = false;
            break;
        }
        // Invalid or truncated sequence: mark it and go on after the byte.
        ensureRoom(4);
        // Writes U+FFFD's three UTF-8 bytes into room that ensureRoom guaranteed, skips one input
        // byte and resets the converter's shift state.
        out.replace(used, 3, "\xEF\xBF\xBD");
        used += 3;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (ok) {
        ensureRoom(64);
        char* outp = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        // A flush with no input writes any closing sequence that a stateful charset needs.
        iconv(cd, nullptr, nullptr, &outp, &outLeft);
        used = outp - out.data();
    }
    g_mime_iconv_close(cd);
    if (!ok)
        return {};
    out.truncate(used);
    QString text = QString::fromUtf8(out);
    // An empty conversion still returns a non-null empty string, so it is not mistaken for
    // failure.
    return text.isNull() ? QString(QStringLiteral("")) : text;
}

QString decodeText(const QByteArray& bytes, const QByteArray& declaredCharset, bool isHtml)
{
    ensureGMime();
    if (bytes.isEmpty())
        return QString(QStringLiteral(""));
    QList<QByteArray> candidates;
    if (!declaredCharset.trimmed().isEmpty())
        candidates << declaredCharset.trimmed();
    if (isHtml) {
        const QByteArray meta = htmlMetaCharset(bytes);
        if (!meta.isEmpty())
            candidates << meta;
    }
    const bool utf8 = isValidUtf8(bytes);
    // Valid UTF-8 with non-ASCII sequences is all but never an accident: such a
    // part is UTF-8 whatever it claims (a common lie is iso-8859-1).
    if (utf8 && std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; }))
        return cleaned(QString::fromUtf8(bytes));
    for (const QByteArray& name : candidates) {
        const char* canon = g_mime_charset_canon_name(name.constData());
        const QByteArray canonical = QByteArray(canon ? canon : name.constData()).toLower();
        // UTF-8 and ASCII names are never converted; they are used only when the bytes are valid
        // UTF-8.
        if (isUtf8Name(canonical) || isAsciiName(canonical)) {
            if (utf8)
                return cleaned(QString::fromUtf8(bytes));
            continue; // declared UTF-8 or ASCII, but it is not
        }
        // A failed conversion falls through to the next candidate, so the meta charset is tried
        // after the declared one.
        const QString converted = convertCharset(bytes, name);
        if (!converted.isNull())
            return cleaned(converted);
    }
    // Pure ASCII that no candidate took is read as UTF-8.
    if (utf8)
        return cleaned(QString::fromUtf8(bytes));
    QString text = convertCharset(bytes, "windows-1252");
    if (text.isNull()) // the five unassigned windows-1252 bytes all over: read as Latin-1
        text = QString::fromLatin1(bytes);
    return cleaned(text);
}

} // namespace qm::engine::reader
