/*
 * Wraps QXmlStreamWriter over a byte array for the parts of a WordprocessingML package. Every
 * string attribute and every text goes through xmlSafe, which drops what XML 1.0 cannot hold,
 * while numbers pass unfiltered. Shorthands write the w:val and w:shd forms the parts use, finish
 * closes the document and hands over the bytes, and HexColor spells colours for w:color and
 * w:fill.
 */
#include "DocxXml.h"

#include <utility>

namespace qm::engine {

namespace {

// The Char production of XML 1.0, tested on one UTF-16 unit or one code point; surrogate code
// units fall outside it.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Where the first character XML 1.0 forbids is (controls other than tab and
// line ends, unpaired surrogates, U+FFFE and U+FFFF); -1 when there is none.
qsizetype firstForbidden(QStringView text)
{
    // Units from 0x20 up to the surrogates pass at once. A high surrogate followed by a low one is
    // skipped as a pair, while any other surrogate, a control other than tab, LF or CR, or U+FFFE
    // or U+FFFF is the answer.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!isXmlCharacter(c) || QChar::isSurrogate(c))
            return i;
    }
    return -1;
}

QString withoutForbidden(QStringView text, qsizetype firstBad)
{
    QString safe;
    safe.reserve(text.size());
    safe += text.left(firstBad);
    // From the first bad unit on, valid pairs are copied whole and every other unit is kept only
    // if allowed: a, U+0001, b becomes ab.
    for (qsizetype i = firstBad; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            safe += text[i];
            safe += text[++i];
        } else if (!QChar::isSurrogate(c) && isXmlCharacter(c)) {
            safe += text[i];
        }
    }
    return safe;
}

// The text without the characters XML 1.0 forbids; the same string, not a
// copy, when it has none.
QString xmlSafe(const QString& text)
{
    const qsizetype bad = firstForbidden(text);
    return bad < 0 ? text : withoutForbidden(text, bad);
}

QString xmlSafe(QStringView text)
{
    const qsizetype bad = firstForbidden(text);
    return bad < 0 ? text.toString() : withoutForbidden(text, bad);
}

} // namespace

using namespace Qt::StringLiterals;

// m_bytes is declared before m_writer, so it exists when the writer takes its address; the
// declaration is written with standalone="yes".
DocxXml::DocxXml(qsizetype expectedSize) : m_writer(&m_bytes)
{
    m_bytes.reserve(expectedSize);
    m_writer.writeStartDocument(u"1.0"_s, true);
}

void DocxXml::attr(const QString& name, const QString& value) { m_writer.writeAttribute(name, xmlSafe(value)); }

void DocxXml::val(const QString& name, const QString& value)
{
    empty(name);
    attr(u"w:val"_s, value);
}

void DocxXml::val(const QString& name, qint64 value)
{
    empty(name);
    attr(u"w:val"_s, value);
}

void DocxXml::characters(const QString& text) { m_writer.writeCharacters(xmlSafe(text)); }

void DocxXml::characters(QStringView text) { m_writer.writeCharacters(xmlSafe(text)); }

void DocxXml::element(const QString& name, const QString& text)
{
    start(name);
    characters(text);
    end();
}

void DocxXml::shading(const QColor& fill)
{
    empty(u"w:shd"_s);
    attr(u"w:val"_s, u"clear"_s);
    attr(u"w:color"_s, u"auto"_s);
    attr(u"w:fill"_s, HexColor(fill));
}

// writeEndDocument closes any elements still open; the bytes are moved out, so the object holds
// nothing afterwards.
QByteArray DocxXml::finish()
{
    m_writer.writeEndDocument();
    return std::move(m_bytes);
}

// Six uppercase hex digits of 0xRRGGBB, red's high nibble first, with alpha dropped: QColor(255,
// 128, 0) gives FF8000.
QString HexColor(const QColor& color)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    const QRgb rgb = color.rgb();
    QString hex(6, Qt::Uninitialized);
    for (int i = 0; i < 6; ++i)
        hex[i] = QChar(Digits[(rgb >> (20 - 4 * i)) & 0xF]);
    return hex;
}

} // namespace qm::engine
