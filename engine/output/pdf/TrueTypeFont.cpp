/*
 * Reads a TrueType face's tables through QRawFont and builds from them the metrics, glyph offsets,
 * advances and PostScript name that a PDF font needs, keeping one reading per face and thread in a
 * cache that `of` fills through `read`. The character map is read lazily, on the first `textOf`,
 * and inverted so that a glyph can be traced back to a character. `subset` writes a standalone
 * font holding only the glyphs asked for, renumbered, with the components of composites added and
 * all hinting removed. The list it is given is rewritten in place, so the caller learns the new
 * glyph numbers from it.
 */
#include "TrueTypeFont.h"

#include <algorithm>
#include <map>

namespace qm::engine::pdf {

namespace {

// Big-endian read; past either end it gives 0, so truncated tables read as zeros instead of beyond
// their data.
quint16 u16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return quint16(uchar(data[at]) << 8 | uchar(data[at + 1]));
}

qint16 s16(const QByteArray& data, qsizetype at) { return qint16(u16(data, at)); }

// Each half is checked on its own, so a value cut by the end keeps only its readable high half.
quint32 u32(const QByteArray& data, qsizetype at)
{
    return quint32(u16(data, at)) << 16 | u16(data, at + 2);
}

void put16(QByteArray& out, quint16 value)
{
    out += char(value >> 8);
    out += char(value & 0xff);
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value >> 16));
    put16(out, quint16(value & 0xffff));
}

// Writes nothing when the field would fall outside the data.
void set16(QByteArray& data, qsizetype at, quint16 value)
{
    if (at + 2 <= data.size()) {
        data[at] = char(value >> 8);
        data[at + 1] = char(value & 0xff);
    }
}

// The TrueType checksum is the sum of big-endian 32-bit words, with the last word zero-padded and
// the sum wrapping: bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 checksum(const QByteArray& table)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = word << 8 | (i + k < table.size() ? uchar(table[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// A PostScript name: the printable ASCII letters of the text, no spaces.
QByteArray postScriptNameOf(const QString& text)
{
    // For example, "Noto Sans-Bold" becomes "NotoSans-Bold".
    QByteArray name;
    for (const QChar c : text)
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
            name += char(c.unicode());
    return name.isEmpty() ? QByteArray("Font") : name;
}

// Records are 12 bytes long and start at 6; their strings sit at the storage offset plus their own
// offset. A Unicode or Windows entry (UTF-16BE, odd trailing byte dropped) is returned at its
// first match; a Macintosh one is only a Latin-1 fallback.
QString nameTableEntry(const QByteArray& name, int id)
{
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    QString fallback;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const int platform = u16(name, record);
        const int nameId = u16(name, record + 6);
        const int length = u16(name, record + 8);
        const int offset = u16(name, record + 10);
        if (nameId != id)
            continue;
        const QByteArray bytes = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QString text;
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                text += QChar(u16(bytes, k));
            return text;
        }
        if (platform == 1)
            fallback = QString::fromLatin1(bytes);
    }
    return fallback;
}

// Faces read so far, per thread: Qt's font engines belong to the thread that
// made them.
std::map<QByteArray, std::shared_ptr<const TrueTypeFont>>& faceCache()
{
    thread_local std::map<QByteArray, std::shared_ptr<const TrueTypeFont>> faces;
    return faces;
}

} // namespace

// The two header words are its checksum adjustment and the upper half of its modification date.
std::shared_ptr<const TrueTypeFont> TrueTypeFont::of(const QRawFont& font)
{
    // A face is known by its names, style and the checksum of its header.
    const QByteArray head = font.fontTable("head");
    const QByteArray key = font.familyName().toUtf8() + '\0' + font.styleName().toUtf8() + '\0' +
                           QByteArray::number(font.weight()) + '\0' + QByteArray::number(int(font.style())) + '\0' +
                           QByteArray::number(u32(head, 8)) + '\0' + QByteArray::number(u32(head, 28));
    auto& faces = faceCache();
    const auto found = faces.find(key);
    if (found != faces.end())
        return found->second;
    std::shared_ptr<TrueTypeFont> face(new TrueTypeFont);
    // A face that cannot be read is cached as null, so it is not read again and every caller gets
    // null.
    if (!face->read(font))
        face.reset();
    faces.emplace(key, face);
    return face;
}

bool TrueTypeFont::read(const QRawFont& font)
{
    raw_ = font;
    head_ = font.fontTable("head");
    hhea_ = font.fontTable("hhea");
    maxp_ = font.fontTable("maxp");
    hmtx_ = font.fontTable("hmtx");
    loca_ = font.fontTable("loca");
    glyf_ = font.fontTable("glyf");
    // The minimum sizes cover the last fields read: indexToLocFormat at 50, numberOfHMetrics at
    // 34, numGlyphs at 4.
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || loca_.isEmpty() || glyf_.isEmpty())
        return false;
    // At least 16 units, so a zero in the header cannot become a divisor.
    unitsPerEm_ = std::max<int>(16, u16(head_, 18));
    glyphCount_ = u16(maxp_, 4);
    metricsCount_ = std::min<int>(u16(hhea_, 34), glyphCount_);
    box_[0] = s16(head_, 36);
    box_[1] = s16(head_, 38);
    box_[2] = s16(head_, 40);
    box_[3] = s16(head_, 42);
    ascent_ = s16(hhea_, 4);
    descent_ = s16(hhea_, 6);
    const QByteArray os2 = font.fontTable("OS/2");
    capHeight_ = os2.size() >= 90 && u16(os2, 0) >= 2 ? s16(os2, 88) : ascent_;
    const QByteArray post = font.fontTable("post");
    if (post.size() >= 16) {
        // Fixed 16.16: 0xFFF40000 reads as -12 degrees.
        italicAngle_ = double(qint32(u32(post, 4))) / 65536.0;
        fixedPitch_ = u32(post, 12) != 0;
    }
    // Format 1 stores byte offsets in 32 bits; otherwise offsets are 16-bit halves, so a stored 50
    // means byte 100.
    const bool longOffsets = s16(head_, 50) == 1;
    // One entry more than there are glyphs: glyph i spans offsets[i] up to offsets[i + 1].
    offsets_.resize(size_t(glyphCount_) + 1);
    for (int i = 0; i <= glyphCount_; ++i)
        offsets_[size_t(i)] = longOffsets ? u32(loca_, qsizetype(i) * 4) : quint32(u16(loca_, qsizetype(i) * 2)) * 2;
    advances_.resize(size_t(glyphCount_));
    // Glyphs past the long metrics repeat the last advance: with 3 of them, glyph 7 reads entry 2
    // at byte 8.
    for (int i = 0; i < glyphCount_; ++i)
        advances_[size_t(i)] = u16(hmtx_, qsizetype(std::min(i, std::max(0, metricsCount_ - 1))) * 4);
    // Name ID 6 is the PostScript name.
    QString psName = nameTableEntry(font.fontTable("name"), 6);
    if (psName.isEmpty())
        psName = font.familyName() + u'-' + font.styleName();
    postScriptName_ = postScriptNameOf(psName);
    return true;
}

int TrueTypeFont::advance(quint32 glyph) const
{
    return glyph < advances_.size() ? advances_[glyph] : 0;
}

void TrueTypeFont::readCharacterMap() const
{
    // Set first, so a missing or empty cmap is not searched again on each call.
    characterMapRead_ = true;
    const QByteArray cmap = raw_.fontTable("cmap");
    const int tables = u16(cmap, 2);
    // The fullest Unicode map: format 12 (all planes), else format 4 (BMP).
    qsizetype best = -1;
    int bestFormat = 0;
    for (int i = 0; i < tables; ++i) {
        const int platform = u16(cmap, 4 + i * 8);
        const int encoding = u16(cmap, 4 + i * 8 + 2);
        const qsizetype offset = u32(cmap, 4 + i * 8 + 4);
        const int format = u16(cmap, offset);
        // Platform 0, or Windows with encoding 1 (BMP) or 10 (all planes).
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode || (format != 4 && format != 12))
            continue;
        // Format 12 beats format 4; among equal formats the first one listed is kept.
        if (format > bestFormat) {
            best = offset;
            bestFormat = format;
        }
    }
    // The first character mapped to a glyph names it; glyph 0 and glyphs past the font's count are
    // ignored.
    const auto note = [&](char32_t code, quint32 glyph) {
        if (glyph != 0 && glyph < quint32(glyphCount_) && !textOfGlyph_.contains(glyph))
            textOfGlyph_.insert(glyph, code);
    };
    if (bestFormat == 12) {
        const quint32 groups = u32(cmap, best + 12);
        // The caps on groups and on each group's span bound the work a damaged table can cause.
        for (quint32 g = 0; g < groups && g < 200000; ++g) {
            const qsizetype at = best + 16 + qsizetype(g) * 12;
            const quint32 first = u32(cmap, at);
            const quint32 last = std::min<quint32>(u32(cmap, at + 4), 0x10FFFF);
            const quint32 glyph = u32(cmap, at + 8);
            for (quint32 c = first; c <= last && c - first < 0x10000; ++c)
                note(c, glyph + (c - first));
        }
    } else if (bestFormat == 4) {
        const int segments = u16(cmap, best + 6) / 2;
        const qsizetype ends = best + 14;
        // The 2 skips the reserved word between the end codes and the start codes.
        const qsizetype starts = ends + segments * 2 + 2;
        const qsizetype deltas = starts + segments * 2;
        const qsizetype ranges = deltas + segments * 2;
        for (int s = 0; s < segments; ++s) {
            const quint16 end = u16(cmap, ends + s * 2);
            const quint16 start = u16(cmap, starts + s * 2);
            const quint16 delta = u16(cmap, deltas + s * 2);
            const quint16 range = u16(cmap, ranges + s * 2);
            // 0xFFFF is skipped: it ends the last segment and maps to nothing.
            for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
                quint32 glyph = 0;
                if (range == 0) {
                    // Modulo 65536: character 0x41 with delta 0xFFE3 gives glyph 0x24.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // The range offset counts from its own position in the table, so the address
                    // is that position plus the offset plus two bytes per character past the
                    // start.
                    const qsizetype at = ranges + s * 2 + range + qsizetype(c - start) * 2;
                    glyph = u16(cmap, at);
                    if (glyph != 0)
                        glyph = (glyph + delta) & 0xFFFF;
                }
                note(c, glyph);
            }
        }
    }
}

QString TrueTypeFont::textOf(quint32 glyph) const
{
    if (!characterMapRead_)
        readCharacterMap();
    const auto found = textOfGlyph_.constFind(glyph);
    if (found == textOfGlyph_.constEnd())
        return {};
    const char32_t code = *found;
    return QString::fromUcs4(&code, 1);
}

QByteArray TrueTypeFont::glyphData(quint32 glyph) const
{
    if (glyph >= quint32(glyphCount_))
        return {};
    const quint32 start = offsets_[glyph];
    const quint32 end = offsets_[glyph + 1];
    // An empty glyph such as a space (end equal to start) and offsets outside glyf both give no
    // data.
    if (end <= start || end > quint32(glyf_.size()))
        return {};
    return glyf_.mid(start, end - start);
}

QByteArray TrueTypeFont::subset(std::vector<quint32>& glyphs) const
{
    // Glyph 0 must come first in any font, so it is placed at number 0.
    if (glyphs.empty() || glyphs[0] != 0)
        glyphs.insert(glyphs.begin(), 0);
    QHash<quint32, quint32> numberOf;
    for (size_t n = 0; n < glyphs.size(); ++n)
        numberOf.insert(glyphs[n], quint32(n));

    QByteArray glyf;
    QByteArray loca;
    QByteArray hmtx;
    // The list grows while it is read: components of composites go at its end.
    for (size_t n = 0; n < glyphs.size(); ++n) {
        const quint32 g = glyphs[n];
        put32(loca, quint32(glyf.size()));
        QByteArray data = glyphData(g);
        // Contours at or above zero mark a simple glyph; its instruction length follows the
        // 10-byte header and two bytes per contour, so with 3 contours it sits at 16.
        if (data.size() >= 12 && s16(data, 0) >= 0) {
            // A simple glyph without its hinting instructions.
            const qsizetype lengthAt = 10 + qsizetype(s16(data, 0)) * 2;
            const quint16 instructions = u16(data, lengthAt);
            if (instructions > 0 && lengthAt + 2 + instructions <= data.size()) {
                data.remove(lengthAt + 2, instructions);
                set16(data, lengthAt, 0);
            }
        } else if (data.size() >= 10) {
            // Each component holds flags, a glyph index, two arguments (words when 0x0001 is set,
            // else bytes), then one, two or four scale words for flags 0x0008, 0x0040 and 0x0080.
            qsizetype at = 10;
            for (int guard = 0; guard < 1000 && at + 4 <= data.size(); ++guard) {
                const quint16 flags = u16(data, at);
                const quint16 component = u16(data, at + 2);
                auto found = numberOf.constFind(component);
                if (found == numberOf.constEnd()) {
                    // A component not yet listed gets the next number and goes to the end, so this
                    // same loop copies its data later.
                    found = numberOf.insert(component, quint32(glyphs.size()));
                    glyphs.push_back(component);
                }
                set16(data, at + 2, quint16(*found));
                const qsizetype flagsAt = at;
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                if (flags & 0x0008)
                    at += 2;
                else if (flags & 0x0040)
                    at += 4;
                else if (flags & 0x0080)
                    at += 8;
                // 0x0020 means more components follow; on the last one, 0x0100 (instructions
                // follow) is cleared and the bytes after it are cut off.
                if (!(flags & 0x0020)) {
                    // Without the instructions after the last component.
                    if (flags & 0x0100) {
                        set16(data, flagsAt, quint16(flags & ~0x0100));
                        data.truncate(std::min(at, data.size()));
                    }
                    break;
                }
            }
        }
        glyf += data;
        // Padding keeps every glyph's 32-bit offset on a four-byte boundary.
        while (glyf.size() % 4)
            glyf += '\0';
        put16(hmtx, advance(g));
        // Glyphs within the long metrics take their side bearing from the second word of their
        // entry; glyphs beyond them use the array of side bearings that follows.
        const qsizetype lsb = g < quint32(metricsCount_) ? qsizetype(g) * 4 + 2
                                                         : qsizetype(metricsCount_) * 4 + (qsizetype(g) - metricsCount_) * 2;
        put16(hmtx, u16(hmtx_, lsb));
    }
    // The closing loca entry marks where the last glyph ends.
    put32(loca, quint32(glyf.size()));
    // Capped, since hhea and maxp hold the count in 16 bits.
    const quint16 count = quint16(std::min<size_t>(glyphs.size(), 0xFFFF));

    QByteArray head = head_;
    set16(head, 8, 0); // checkSumAdjustment, set below
    set16(head, 10, 0);
    set16(head, 50, 1); // long offsets in loca
    QByteArray hhea = hhea_;
    set16(hhea, 34, count); // every glyph has its own metrics
    QByteArray maxp = maxp_;
    set16(maxp, 4, count);
    set16(maxp, 26, 0); // maxSizeOfInstructions

    struct Table {
        const char* tag;
        QByteArray data;
    };
    // Without hinting, as PDF viewers draw at any size: no instructions, so no
    // tables of them either.
    std::vector<Table> tables;
    // Added in the ascending tag order that the table directory needs.
    tables.push_back({"glyf", glyf});
    tables.push_back({"head", head});
    tables.push_back({"hhea", hhea});
    tables.push_back({"hmtx", hmtx});
    tables.push_back({"loca", loca});
    tables.push_back({"maxp", maxp});

    const quint16 tableCount = quint16(tables.size());
    quint16 power = 1;
    quint16 selector = 0;
    // The directory's search fields use the largest power of two not above the table count: 6
    // tables give 4, so the fields are 64, 2 and 32.
    while (power * 2 <= tableCount) {
        power *= 2;
        ++selector;
    }
    QByteArray font;
    put32(font, 0x00010000);
    put16(font, tableCount);
    put16(font, quint16(power * 16));
    put16(font, selector);
    put16(font, quint16(tableCount * 16 - power * 16));
    // Table data begins after the 12-byte header and 16 bytes per record: 108 for six tables.
    quint32 offset = 12 + 16 * quint32(tableCount);
    qsizetype headAt = -1;
    for (const Table& table : tables) {
        font.append(table.tag, 4);
        put32(font, checksum(table.data));
        put32(font, offset);
        put32(font, quint32(table.data.size()));
        offset += (quint32(table.data.size()) + 3) & ~3u;
    }
    for (const Table& table : tables) {
        if (qstrncmp(table.tag, "head", 4) == 0)
            headAt = font.size();
        font += table.data;
        while (font.size() % 4)
            font += '\0';
    }
    if (headAt >= 0) {
        // The head's adjustment is computed while the field is zero, so that the whole font then
        // sums to 0xB1B0AFBA.
        const quint32 adjustment = 0xB1B0AFBA - checksum(font);
        set16(font, headAt + 8, quint16(adjustment >> 16));
        set16(font, headAt + 10, quint16(adjustment & 0xffff));
    }
    return font;
}

} // namespace qm::engine::pdf
