/*
 * Turns a PidTagRtfCompressed body back into RTF. The 16-byte header is first checked against the
 * bytes that follow it and against the caller's budget. A stored body is then copied, while a
 * compressed one is CRC-checked and expanded through a 4096-byte ring dictionary seeded with the
 * shared RTF prefix. Every failure clears the RTF and gives its reason, so a result holds either
 * RTF or damage.
 */
#include "CompressedRtf.h"

#include <QtEndian>

#include <array>

namespace qm::engine::outlook {

namespace {

constexpr quint32 Compressed = 0x75465A4C;   // "LZFu"
constexpr quint32 Uncompressed = 0x414C454D; // "MELA"
constexpr int DictionarySize = 4096;

// Builds the 256-entry lookup table by shifting each byte value eight times, so RtfCrc needs one
// table lookup per byte.
std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

} // namespace

const QByteArray& RtfDictionaryStart()
{
    static const QByteArray start = QByteArrayLiteral(
        "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
        "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
        "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx");
    return start;
}

quint32 RtfCrc(const char* data, qsizetype size)
{
    static const std::array<quint32, 256> table = crcTable();
    quint32 crc = 0;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

DecompressedRtf DecompressRtf(const QByteArray& compressed, qint64 budget)
{
    DecompressedRtf result;
    // Every failure passes through here, so partly written RTF is dropped along with the reason.
    const auto damaged = [&](const QString& why) {
        result.rtf.clear();
        result.damage = why;
        return result;
    };
    if (compressed.size() < 16)
        return damaged(QStringLiteral("its header is cut short"));
    const char* header = compressed.constData();
    const quint32 compressedSize = qFromLittleEndian<quint32>(header);
    const quint32 rawSize = qFromLittleEndian<quint32>(header + 4);
    const quint32 type = qFromLittleEndian<quint32>(header + 8);
    const quint32 crc = qFromLittleEndian<quint32>(header + 12);
    // compressedSize counts the three header fields after it, so the data is compressedSize - 12
    // bytes: a value of 40 gives 28 bytes and needs a body of at least 44. The sizes are widened
    // to qint64 so a huge claim cannot wrap.
    if (compressedSize < 12 || qint64(compressedSize) - 12 > compressed.size() - 16)
        return damaged(QStringLiteral("it claims %1 bytes of data and has %2").arg(qint64(compressedSize) - 12).arg(compressed.size() - 16));
    if (qint64(rawSize) > budget)
        return damaged(QStringLiteral("it would decompress to %1 bytes, more than %2").arg(rawSize).arg(budget));
    const char* data = header + 16;
    const qsizetype size = qsizetype(compressedSize) - 12;
    // A stored body is copied as it is, cut to rawSize when its data runs longer.
    if (type == Uncompressed) {
        result.rtf = QByteArray(data, std::min<qsizetype>(size, qsizetype(rawSize)));
        return result;
    }
    if (type != Compressed)
        return damaged(QStringLiteral("its compression type is unknown"));
    if (RtfCrc(data, size) != crc)
        return damaged(QStringLiteral("its checksum does not match its data"));

    std::array<char, DictionarySize> dictionary{};
    const QByteArray& start = RtfDictionaryStart();
    std::copy(start.cbegin(), start.cend(), dictionary.begin());
    // Writing resumes right after the preloaded bytes; the rest of the dictionary starts as zeros.
    int write = int(start.size());
    QByteArray& out = result.rtf;
    // A reference yields at most 17 bytes for 2: what the data can give is
    // known before it is read, so the output is reserved once.
    out.reserve(qsizetype(std::min<qint64>(rawSize, qint64(size) * 9)));
    qsizetype at = 0;
    while (at < size) {
        const quint8 control = quint8(data[at++]);
        // Each control byte flags the next eight items, lowest bit first: 0 means a literal byte
        // and 1 a two-byte reference. The inner test stops at the end of the data even partway
        // through a control byte.
        for (int bit = 0; bit < 8 && at < size; ++bit) {
            if ((control & (1 << bit)) == 0) {
                const char c = data[at++];
                out.append(c);
                dictionary[size_t(write)] = c;
                write = (write + 1) % DictionarySize;
            } else {
                if (at + 2 > size)
                    return damaged(QStringLiteral("its data ends inside a reference"));
                const quint16 reference = qFromBigEndian<quint16>(data + at);
                at += 2;
                // A big-endian 0x0123 gives offset 18 and length 5; the 4-bit field makes lengths
                // run from 2 to 17.
                const int offset = reference >> 4;
                const int length = (reference & 0xF) + 2;
                // A reference to the current write position marks the end of the data; the output
                // is cut to rawSize.
                if (offset == write)
                    return out.size() > qsizetype(rawSize) ? (out.truncate(qsizetype(rawSize)), result) : result;
                // Bytes are copied one at a time so a reference can read what it has just written:
                // offset 99 with the write position at 100 and length 3 repeats the byte at 99
                // three times.
                for (int i = 0; i < length; ++i) {
                    const char c = dictionary[size_t((offset + i) % DictionarySize)];
                    out.append(c);
                    dictionary[size_t(write)] = c;
                    write = (write + 1) % DictionarySize;
                }
            }
            // The output is checked after every item, so it stops within 17 bytes of the budget
            // even when the data yields more than rawSize.
            if (out.size() > budget)
                return damaged(QStringLiteral("it decompresses to more than %1 bytes").arg(budget));
        }
    }
    // Data without its end mark is whole when it gives every byte its header
    // promises (the checksum has held).
    if (out.size() < qsizetype(rawSize))
        return damaged(QStringLiteral("its data ends after %1 of its %2 bytes").arg(out.size()).arg(rawSize));
    out.truncate(qsizetype(rawSize));
    return result;
}

} // namespace qm::engine::outlook
