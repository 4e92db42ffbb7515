/*
 * Paints scroll bars in fixed colours and hands every other complex control to the base proxy
 * style. The trough is filled first, then each arrow button gets its pressed or hovered shade and
 * an arrow drawn through the proxy, and last the handle is drawn as an inset rounded rectangle.
 * The painter's state is saved and restored around all of it.
 */
#include "ListScrollBarStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace qm {

void ListScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Other controls, or an option that is not a slider option, keep the base look.
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const auto active = [&](SubControl part, State state) {
        // True only when this part is the active one and the bar has the given state, so hovering
        // one arrow shades only that arrow.
        return (bar->activeSubControls & part) && (bar->state & state);
    };

    painter->save();
    painter->fillRect(bar->rect, kTrough);

    for (SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
        const QRect r = proxy()->subControlRect(control, bar, part, widget);
        if (r.isEmpty())
            continue;
        if (active(part, State_Sunken))
            painter->fillRect(r, kArrowPressed);
        else if (active(part, State_MouseOver))
            painter->fillRect(r, kArrowHovered);
        QStyleOption arrow(*bar);
        arrow.rect = r;
        // Only the enabled bit is passed on, so the arrow primitive does not add a hover or
        // pressed look of its own.
        arrow.state = bar->state & State_Enabled;
        arrow.palette.setColor(QPalette::ButtonText, kArrow);
        arrow.palette.setColor(QPalette::WindowText, kArrow);
        const PrimitiveElement element =
            part == SC_ScrollBarSubLine ? (horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp)
                                        : (horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown);
        proxy()->drawPrimitive(element, &arrow, painter, widget);
    }

    const QRect handle = proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget);
    // With an empty range, such as minimum 0 and maximum 0, the trough shows without a handle.
    if (bar->maximum > bar->minimum && !handle.isEmpty()) {
        const QColor colour = active(SC_ScrollBarSlider, State_Sunken)      ? kHandlePressed
                              : active(SC_ScrollBarSlider, State_MouseOver) ? kHandleHovered
                                                                            : kHandle;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(handle).adjusted(2, 2, -2, -2), 3, 3);
    }
    painter->restore();
}

} // namespace qm
