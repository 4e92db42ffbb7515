/*
 * Each setter stores its value, then apply maps the current value and icon onto the window's
 * cursor.
 */
#include "QtWindowPointer.h"

namespace qm {

void QtWindowPointer::setMousePointer(PointerValue value)
{
    value_ = value;
    apply();
}

void QtWindowPointer::setMouseIcon(const QCursor& cursor)
{
    icon_ = cursor;
    apply();
}

void QtWindowPointer::apply()
{
    // window_ is a QPointer. Once the window is destroyed, apply does nothing, but the stored
    // values still change.
    if (!window_)
        return;
    switch (value_) {
    case PointerValue::Default: window_->unsetCursor(); break;
    case PointerValue::Hourglass: window_->setCursor(Qt::WaitCursor); break;
    case PointerValue::Custom:
        if (icon_)
            window_->setCursor(*icon_);
        else
            window_->unsetCursor();
        break;
    }
}

} // namespace qm
