/*
 * Reads and writes pointer images in the little-endian icon/cursor container. LoadPointerFile
 * checks the header's reserved and type words, lets Qt's "ico" reader decode the picture, and
 * takes the hot spot from the first directory entry for a cursor or from the image centre for an
 * icon. IconFileBytes has Qt encode an icon. CursorFileBytes patches that icon's bytes into a
 * cursor, so both writers share one encoder.
 */
#include "PointerFile.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QtEndian>

namespace qm {

namespace {
// Both formats start with: reserved (2 bytes), type (2: 1 icon, 2 cursor),
// image count (2), then one 16-byte entry per image. In a cursor's entry the two
// words at offsets 4 and 6 hold the hot spot.
constexpr int kTypeOffset = 2;
// The first directory entry follows the 6-byte header, so the hot-spot words sit at bytes 10 and
// 12.
constexpr int kHotSpotXOffset = 6 + 4;
constexpr int kHotSpotYOffset = 6 + 6;
// The smallest file with the header and one entry is 22 bytes; reading and patching both need at
// least this many.
constexpr int kHeaderSize = 6 + 16;
constexpr quint16 kIconType = 1;
constexpr quint16 kCursorType = 2;

quint16 word(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

void setWord(QByteArray& bytes, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}
} // namespace

std::optional<QCursor> LoadPointerFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kHeaderSize || word(bytes, 0) != 0)
        return std::nullopt;
    const quint16 type = word(bytes, kTypeOffset);
    if (type != kIconType && type != kCursorType)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes, "ico") || image.isNull())
        return std::nullopt;
    // An icon's hot spot is its centre: a 32x32 image gives (16, 16).
    QPoint hotSpot(image.width() / 2, image.height() / 2);
    // The file's hot spot is clamped into the image: x 40 on a 32-wide image becomes 31.
    if (type == kCursorType)
        hotSpot = QPoint(qMin<int>(word(bytes, kHotSpotXOffset), image.width() - 1),
                         qMin<int>(word(bytes, kHotSpotYOffset), image.height() - 1));
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

QByteArray IconFileBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save gives empty bytes, which CursorFileBytes rejects through its size check.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "ico"))
        return {};
    return bytes;
}

QByteArray CursorFileBytes(const QImage& image, QPoint hotSpot)
{
    QByteArray bytes = IconFileBytes(image);
    if (bytes.size() < kHeaderSize)
        return {};
    // Type 2 makes it a cursor, and the entry words that an icon uses for planes and bit depth now
    // carry the hot spot.
    setWord(bytes, kTypeOffset, kCursorType);
    setWord(bytes, kHotSpotXOffset, quint16(hotSpot.x()));
    setWord(bytes, kHotSpotYOffset, quint16(hotSpot.y()));
    return bytes;
}

} // namespace qm
