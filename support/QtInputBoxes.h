#pragma once
#include "support/InputBoxes.h"

class QWidget;

namespace qm {

// The input box shown with QInputDialog, titled with the application title when
// no title is given; the prompt's CR line breaks are shown as line breaks.
class QtInputBoxes : public InputBoxes {
public:
    explicit QtInputBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;

private:
    QWidget* parent_;
};

} // namespace qm
