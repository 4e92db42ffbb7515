#pragma once
#include "support/WindowPointer.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qm {

// The pointer of a window: the arrow (default), the wait cursor (hourglass, the
// busy state) or the window's own custom pointer (its mouse icon). Without a
// mouse icon the custom value shows the arrow.
class QtWindowPointer : public WindowPointer {
public:
    explicit QtWindowPointer(QWidget* window) : window_(window) {}

    PointerValue MousePointer() const override { return value_; }
    void setMousePointer(PointerValue value) override;

    // The image the custom value shows.
    void setMouseIcon(const QCursor& cursor);
    bool hasMouseIcon() const { return icon_.has_value(); }

private:
    void apply();

    QPointer<QWidget> window_;
    std::optional<QCursor> icon_;
    PointerValue value_ = PointerValue::Default;
};

} // namespace qm
