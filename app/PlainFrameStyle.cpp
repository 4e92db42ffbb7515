/*
 * Draws group-box frames as a thin rounded outline with no fill and leaves every other primitive
 * to the base style.
 */
#include "PlainFrameStyle.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>

namespace qm {

void PlainFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The border starts below the caption, where the usual look puts it.
    constexpr int kMargin = 3;
    int top = kMargin;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    // Without a group box to ask, a caption is assumed; with a title or check box, the border
    // drops by the taller of the indicator and one text line.
    if (!box || box->isCheckable() || !box->title().isEmpty())
        top += qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                    option->fontMetrics.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Mid), 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel line on whole pixels.
    painter->drawRoundedRect(QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5),
                             2, 2);
    painter->restore();
}

} // namespace qm
