#pragma once
#include "support/MessageBoxes.h"

#include <memory>

class QWidget;

namespace qm {

// Message boxes shown with QMessageBox, the text's CR line breaks shown as line
// breaks.
//
// Without an owner window (start-up, before the window is shown) a box is modal
// to the application. Once the owner window is up, a box keeps the owner from
// taking input as a modal box would, but leaves the owner's close box working:
// the window system's close request never reaches a window that a modal box
// blocks, and a run that fails on each of 2,000 files would then hold the user
// for 2,000 boxes. Closing the owner ends the box at once (a question counts as
// No), and once the owner is closed no box is shown any more.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr);
    ~QtMessageBoxes() override;
    void setParent(QWidget* parent);
    BoxAnswer show(const BoxRequest& request) override;

    // The owner window has been closed: boxes are no longer shown.
    bool ownerClosed() const;

private:
    class OwnerWatch;
    QWidget* parent_ = nullptr;
    std::unique_ptr<OwnerWatch> watch_;
};

} // namespace qm
