/*
 * Turns an image resource into bytes a word processor can embed. JPEG and PNG bytes are kept as
 * they are when Qt can read a non-empty size from them; anything else Qt can decode is encoded
 * again as PNG. PictureSizeTwips turns pixel sizes and the size the document asks for into twips.
 * PictureCache reads each named resource once through a ResourceLookup and numbers the pictures in
 * the order they are first asked for.
 */
#include "Pictures.h"

#include "ResourceLookup.h"
#include "engine/document/Units.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextFormat>

namespace qm::engine {

namespace {

// Reads only the size from the header, without decoding the pixels; the size is invalid when the
// reader cannot tell it.
QSize sizeOf(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    return reader.size();
}

// Gives kind None for a null image, and also when the encoder fails, so no partly written bytes
// are kept.
PictureData pngOf(const QImage& image)
{
    PictureData picture;
    if (image.isNull())
        return picture;
    // The PNG encoder writes the same bytes for the same pixels (no time stamp).
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The fastest deflate level: RTF writes these bytes out as hex text, where
    // a few percent more of them cost less than compressing them harder.
    writer.setQuality(80);
    if (!writer.write(image))
        return {};
    picture.kind = PictureData::Png;
    picture.pixels = image.size();
    return picture;
}

} // namespace

PictureData PictureFromResource(const QVariant& resource)
{
    // Any other variant type, an invalid one included, gives kind None.
    switch (resource.typeId()) {
    case QMetaType::QImage: return pngOf(resource.value<QImage>());
    case QMetaType::QPixmap: return pngOf(resource.value<QPixmap>().toImage());
    case QMetaType::QByteArray: break;
    default: return {};
    }
    const QByteArray bytes = resource.toByteArray();
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        const QSize size = sizeOf(bytes, "jpeg");
        // A JPEG or PNG whose size cannot be read falls through to a full decode below, and gives
        // kind None if that fails too.
        if (size.isValid() && !size.isEmpty())
            return PictureData{PictureData::Jpeg, bytes, size};
    } else if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        const QSize size = sizeOf(bytes, "png");
        if (size.isValid() && !size.isEmpty())
            return PictureData{PictureData::Png, bytes, size};
    }
    QImage image;
    image.loadFromData(bytes);
    return pngOf(image);
}

QSize PictureSizeTwips(const QTextImageFormat& format, QSize pixels, int maxWidth)
{
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth) && format.width() > 0;
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight) && format.height() > 0;
    // At least 1, so the aspect ratio divisions below never divide by zero for an empty pixel
    // size.
    const qreal ownWidth = qMax(1, pixels.width());
    const qreal ownHeight = qMax(1, pixels.height());
    qreal width = ownWidth;
    qreal height = ownHeight;
    if (hasWidth && hasHeight) {
        width = format.width();
        height = format.height();
    } else if (hasWidth) {
        width = format.width();
        height = width * ownHeight / ownWidth;
    } else if (hasHeight) {
        height = format.height();
        width = height * ownWidth / ownHeight;
    }
    qreal twipsWidth = width * TwipsPerPixel;
    qreal twipsHeight = height * TwipsPerPixel;
    // Scales both sides by the same factor: for example, 9000 by 3000 twips with maxWidth 6000
    // becomes 6000 by 2000.
    if (maxWidth > 0 && twipsWidth > maxWidth) {
        twipsHeight = twipsHeight * maxWidth / twipsWidth;
        twipsWidth = maxWidth;
    }
    const auto clampTwips = [](qreal v) { return int(qBound<qreal>(1, qRound(v), MaxTwips * 4)); };
    return QSize(clampTwips(twipsWidth), clampTwips(twipsHeight));
}

// An unreadable picture still gets its index and a None entry, so it is not looked up again;
// m_pictures and m_index always grow together.
int PictureCache::indexOf(const QString& name)
{
    const auto found = m_index.constFind(name);
    if (found != m_index.constEnd())
        return *found;
    const int index = int(m_pictures.size());
    m_pictures.push_back(PictureFromResource(m_resources.image(name)));
    m_index.insert(name, index);
    return index;
}

} // namespace qm::engine
