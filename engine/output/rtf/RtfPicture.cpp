#include "RtfPicture.h"

#include "RtfOutput.h"
#include "engine/document/Units.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextFormat>

namespace qm::engine {

namespace {

QSize sizeOf(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    return reader.size();
}

RtfPictureData pngOf(const QImage& image)
{
    RtfPictureData picture;
    if (image.isNull())
        return picture;
    // The PNG encoder writes the same bytes for the same pixels (no time stamp).
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The fastest deflate level: these bytes are written out as hex text, where
    // a few percent more of them cost less than compressing them harder.
    writer.setQuality(80);
    if (!writer.write(image))
        return {};
    picture.kind = RtfPictureData::Png;
    picture.pixels = image.size();
    return picture;
}

} // namespace

RtfPictureData PictureFromResource(const QVariant& resource)
{
    switch (resource.typeId()) {
    case QMetaType::QImage: return pngOf(resource.value<QImage>());
    case QMetaType::QPixmap: return pngOf(resource.value<QPixmap>().toImage());
    case QMetaType::QByteArray: break;
    default: return {};
    }
    const QByteArray bytes = resource.toByteArray();
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        const QSize size = sizeOf(bytes, "jpeg");
        if (size.isValid() && !size.isEmpty())
            return RtfPictureData{RtfPictureData::Jpeg, bytes, size};
    } else if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        const QSize size = sizeOf(bytes, "png");
        if (size.isValid() && !size.isEmpty())
            return RtfPictureData{RtfPictureData::Png, bytes, size};
    }
    QImage image;
    image.loadFromData(bytes);
    return pngOf(image);
}

QSize PictureSizeTwips(const QTextImageFormat& format, QSize pixels, int maxWidth)
{
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth) && format.width() > 0;
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight) && format.height() > 0;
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
    if (maxWidth > 0 && twipsWidth > maxWidth) {
        twipsHeight = twipsHeight * maxWidth / twipsWidth;
        twipsWidth = maxWidth;
    }
    const auto clampTwips = [](qreal v) { return int(qBound<qreal>(1, qRound(v), MaxTwips * 4)); };
    return QSize(clampTwips(twipsWidth), clampTwips(twipsHeight));
}

void WritePicture(RtfOutput& out, const RtfPictureData& picture, QSize twips)
{
    out.open();
    out.word("pict");
    out.word("picscalex", 100);
    out.word("picscaley", 100);
    out.word("picw", picture.pixels.width());
    out.word("pich", picture.pixels.height());
    out.word("picwgoal", twips.width());
    out.word("pichgoal", twips.height());
    out.word(picture.kind == RtfPictureData::Jpeg ? "jpegblip" : "pngblip");
    out.hex(picture.bytes);
    out.close();
}

} // namespace qm::engine
