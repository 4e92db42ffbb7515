#include "ProductIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qm {

QImage DrawProductIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0); // drawn on a 256 grid

    const QColor ink(0x24, 0x33, 0x5c);
    const QColor paper(0xfd, 0xfc, 0xf7);
    const QColor envelope(0xdc, 0xe8, 0xfb);
    const QColor quill(0xd9, 0x7a, 0x22);
    const qreal line = size < 64 ? 14 : 9; // thicker strokes where pixels are few

    // The document: a page with a folded corner.
    QPainterPath page;
    page.moveTo(64, 12);
    page.lineTo(184, 12);
    page.lineTo(232, 60);
    page.lineTo(232, 244);
    page.lineTo(64, 244);
    page.closeSubpath();
    p.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(184, 12);
    fold.lineTo(184, 60);
    fold.lineTo(232, 60);
    p.setBrush(Qt::NoBrush);
    p.drawPath(fold);

    // Lines of text on the page.
    p.setPen(QPen(ink.lighter(180), line, Qt::SolidLine, Qt::RoundCap));
    for (int y : {150, 182, 214})
        p.drawLine(QPointF(150, y), QPointF(206, y));

    // The message: an envelope in front of the page.
    const QRectF env(16, 84, 150, 100);
    p.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(envelope);
    p.drawRoundedRect(env, 10, 10);
    QPainterPath flap;
    flap.moveTo(env.left() + 6, env.top() + 6);
    flap.lineTo(env.center().x(), env.top() + 58);
    flap.lineTo(env.right() - 6, env.top() + 6);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);

    // The quill that turns one into the other.
    QPainterPath feather;
    feather.moveTo(236, 96);
    feather.cubicTo(196, 112, 132, 176, 104, 236);
    feather.cubicTo(150, 200, 214, 150, 236, 96);
    p.setPen(QPen(quill.darker(140), line * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(quill);
    p.drawPath(feather);
    p.end();
    return image;
}

QIcon ProductIcon()
{
    QIcon icon;
    for (int size : kProductIconSizes)
        icon.addPixmap(QPixmap::fromImage(DrawProductIcon(size)));
    return icon;
}

} // namespace qm
