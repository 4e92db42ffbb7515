#pragma once
#include <QColor>
#include <QProxyStyle>

namespace qm {

// The look of the list's scroll bars: a light trough with a darker handle, as
// the desktop's own scroll bars have it. The usual look derives both from the
// button colour, which the window makes white, and then draws a near-white
// handle on a grey trough, which reads as inverted. The list is white whatever
// the desktop's colours, so these colours are fixed with it.
class ListScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    static constexpr QColor kTrough{0xf0, 0xf0, 0xf0};
    static constexpr QColor kHandle{0x88, 0x88, 0x88};
    static constexpr QColor kHandleHovered{0x70, 0x70, 0x70};
    static constexpr QColor kHandlePressed{0x58, 0x58, 0x58};
    static constexpr QColor kArrow{0x50, 0x50, 0x50};
    static constexpr QColor kArrowHovered{0xdc, 0xdc, 0xdc};
    static constexpr QColor kArrowPressed{0xc4, 0xc4, 0xc4};
};

} // namespace qm
