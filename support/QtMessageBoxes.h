#pragma once
#include "support/MessageBoxes.h"

class QWidget;

namespace qm {

// Message boxes shown with QMessageBox, modal to the application, the text's CR
// line breaks shown as line breaks.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    BoxAnswer show(const BoxRequest& request) override;

private:
    QWidget* parent_;
};

} // namespace qm
