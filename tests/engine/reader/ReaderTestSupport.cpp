/*
 * Encodes a tiny 2 by 3 pixel, solid red PNG image in memory and returns its bytes for reader
 * tests.
 */
#include "ReaderTestSupport.h"

#include <QBuffer>
#include <QImage>

namespace qm::test {

QByteArray tinyPng()
{
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace qm::test
