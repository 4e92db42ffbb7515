/*
 * Makes PNG bytes for the reader tests by filling an RGB32 image with one colour and encoding it
 * in memory.
 */
#include "ReaderTestSupport.h"

#include <QBuffer>
#include <QImage>

namespace qm::test {

QByteArray pngOfSize(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into bytes, so the encoded PNG ends up there.
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray tinyPng()
{
    return pngOfSize(2, 3, Qt::red);
}

} // namespace qm::test
