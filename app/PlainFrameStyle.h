#pragma once
#include <QProxyStyle>

namespace qm {

// The style of the window's frames: the border is drawn as a line only, so the
// frame shows the window's white background (the usual look tints it).
class PlainFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace qm
