#include "QtMessageBoxes.h"

#include "ApplicationTitle.h"
#include "BoxText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace qm {

// Notes when the owner window is closed (hidden by the program, not minimised by
// the window system) and ends the box that is up at that moment.
class QtMessageBoxes::OwnerWatch : public QObject {
public:
    explicit OwnerWatch(QWidget* owner) : owner_(owner)
    {
        if (owner_)
            owner_->installEventFilter(this);
    }
    ~OwnerWatch() override
    {
        if (owner_)
            owner_->removeEventFilter(this);
    }

    bool closed() const { return closed_; }
    void setOpenBox(QMessageBox* box) { box_ = box; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous()) {
            closed_ = true;
            if (box_)
                box_->done(QMessageBox::No);
        }
        return false;
    }

private:
    QPointer<QWidget> owner_;
    QPointer<QMessageBox> box_;
    bool closed_ = false;
};

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// While a box is up: the owner window and everything in it take no input, as
// under a modal box, and activating the owner brings the box back to the front.
// Its close request is not input and goes through.
class OwnerInputBlock : public QObject {
public:
    OwnerInputBlock(QWidget& owner, QMessageBox& box) : owner_(owner), box_(box)
    {
        qApp->installEventFilter(this);
    }
    ~OwnerInputBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QObject* inside = watched;
        if (event->type() == QEvent::Shortcut) // delivered to the shortcut, not a widget
            inside = watched->parent();
        auto* widget = qobject_cast<QWidget*>(inside);
        if (!widget || widget->window() != &owner_)
            return false;
        if (event->type() == QEvent::WindowActivate && widget == &owner_) {
            QTimer::singleShot(0, &box_, [box = &box_] {
                box->raise();
                box->activateWindow();
            });
            return false;
        }
        return isInput(event->type());
    }

private:
    QWidget& owner_;
    QMessageBox& box_;
};

// A message box whose text may hold invisible break chances (long paths).
// Ctrl+C copies its text as it was given, without them, so a path pasted from a
// report is the real path.
class ReportBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event == QKeySequence::Copy) {
            QGuiApplication::clipboard()->setText(text().remove(kBreakChance));
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

} // namespace

QtMessageBoxes::QtMessageBoxes(QWidget* parent) { setParent(parent); }

QtMessageBoxes::~QtMessageBoxes() = default;

void QtMessageBoxes::setParent(QWidget* parent)
{
    parent_ = parent;
    watch_ = std::make_unique<OwnerWatch>(parent);
}

bool QtMessageBoxes::ownerClosed() const { return watch_ && watch_->closed(); }

BoxAnswer QtMessageBoxes::show(const BoxRequest& request)
{
    const bool question = request.buttons == BoxButtons::YesNo;
    if (ownerClosed())
        return question ? BoxAnswer::No : BoxAnswer::Ok;

    ReportBox box(parent_);
    box.setWindowTitle(request.title.isEmpty() ? ApplicationTitle() : request.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(WithBreakChances(BoxDisplayText(request.text)));
    box.setIcon(request.icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }

    if (!parent_ || !parent_->isVisible()) {
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        box.setWindowModality(Qt::NonModal);
        OwnerInputBlock block(*parent_, box);
        watch_->setOpenBox(&box);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        box.raise();
        box.activateWindow();
        if (box.isVisible())
            loop.exec(QEventLoop::DialogExec);
        watch_->setOpenBox(nullptr);
    }
    if (ownerClosed())
        return question ? BoxAnswer::No : BoxAnswer::Ok;
    if (question)
        return box.clickedButton() == box.button(QMessageBox::Yes) ? BoxAnswer::Yes : BoxAnswer::No;
    return BoxAnswer::Ok;
}

} // namespace qm
