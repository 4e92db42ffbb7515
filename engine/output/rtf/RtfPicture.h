#pragma once
// Pictures: JPEG and PNG data pass through unchanged, every other format Qt
// can read is converted to PNG.

#include <QByteArray>
#include <QSize>
#include <QVariant>

class QTextImageFormat;

namespace qm::engine {

class RtfOutput;

struct RtfPictureData {
    enum Kind { None, Png, Jpeg };
    Kind kind = None;
    QByteArray bytes;
    QSize pixels;
};

// The picture of an image resource (original file bytes, QImage or QPixmap);
// kind None when it cannot be read.
RtfPictureData PictureFromResource(const QVariant& resource);

// The display size in twips: the width and height the document asks for (one
// of them keeps the aspect ratio), else the picture's own size, scaled down to
// maxWidth.
QSize PictureSizeTwips(const QTextImageFormat& format, QSize pixels, int maxWidth);

// {\pict ...\pngblip|\jpegblip hex}
void WritePicture(RtfOutput& out, const RtfPictureData& picture, QSize twips);

} // namespace qm::engine
