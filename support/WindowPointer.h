#pragma once
// The main window's pointer. Its value is also the window's busy state: while it
// is the hourglass, removing and clearing list entries do nothing.

namespace qm {

enum class PointerValue { Default = 0, Hourglass = 11, Custom = 99 };

class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual PointerValue MousePointer() const = 0;
    virtual void setMousePointer(PointerValue value) = 0;
    bool isBusy() const { return MousePointer() == PointerValue::Hourglass; }
};

// A pointer that only keeps its value (for code run without a window, and tests).
class PlainWindowPointer : public WindowPointer {
public:
    PointerValue MousePointer() const override { return value_; }
    void setMousePointer(PointerValue value) override { value_ = value; }

private:
    PointerValue value_ = PointerValue::Default;
};

} // namespace qm
