#pragma once
#include "MessageBoxes.h"

class QWidget;

namespace qm {

// Message boxes shown with QMessageBox, modal to the application.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    BoxAnswer show(const BoxRequest& request) override;

    // The text as the box shows it: CR LF and lone CR become line breaks.
    static QString displayText(const QString& text);

private:
    QWidget* parent_;
};

} // namespace qm
