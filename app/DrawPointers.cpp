// Draws the pointer files that lie beside the program: HAND-M.CUR (the hand the
// window shows over its buttons) and drag.ico (the pointer of the list while an
// entry is dragged). Usage: quill_drawpointers <folder>

#include "support/PointerFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kSize = 32;

QImage blank()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A hand with the index finger pointing up; the hot spot is the finger's tip.
QImage hand()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(9.5, 1.5, 5, 16), 2.5, 2.5);     // index finger
    outline.addRoundedRect(QRectF(14.5, 9.5, 4.5, 9), 2.2, 2.2);   // middle finger
    outline.addRoundedRect(QRectF(19, 10.5, 4.5, 8), 2.2, 2.2);    // ring finger
    outline.addRoundedRect(QRectF(23.5, 11.5, 4, 8), 2, 2);        // little finger
    outline.addRoundedRect(QRectF(9.5, 15.5, 18, 14), 4, 4);       // palm
    QPainterPath thumb;
    thumb.moveTo(10, 18);
    thumb.lineTo(5, 13.5);
    thumb.quadTo(2.5, 12.5, 3, 16);
    thumb.lineTo(9.5, 25);
    thumb.closeSubpath();
    outline = outline.united(thumb).simplified();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.setPen(QPen(Qt::black, 0.8));
    p.drawLine(QPointF(14.5, 15), QPointF(14.5, 18.5));
    p.drawLine(QPointF(19, 15), QPointF(19, 18.5));
    p.drawLine(QPointF(23.5, 15), QPointF(23.5, 19));
    return image;
}

// A sheet between an up and a down arrow: an entry on its way up or down the list.
QImage dragPointer()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x1f, 0x5f, 0xbf));
    const QPolygonF up({QPointF(16, 1), QPointF(24, 9), QPointF(8, 9)});
    const QPolygonF down({QPointF(16, 31), QPointF(24, 23), QPointF(8, 23)});
    p.drawPolygon(up);
    p.drawPolygon(down);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 11.5, 19, 9));
    p.setPen(QPen(Qt::gray, 1));
    p.drawLine(QPointF(9, 14.5), QPointF(23, 14.5));
    p.drawLine(QPointF(9, 17.5), QPointF(20, 17.5));
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quill_drawpointers <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool ok = writeFile(folder.filePath(QStringLiteral("HAND-M.CUR")),
                              qm::CursorFileBytes(hand(), QPoint(12, 1)))
        && writeFile(folder.filePath(QStringLiteral("drag.ico")), qm::IconFileBytes(dragPointer()));
    if (!ok) {
        std::fprintf(stderr, "quill_drawpointers: cannot write the pointer files\n");
        return 1;
    }
    return 0;
}
