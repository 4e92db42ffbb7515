/*
 * Edits the list in response to window events: removing the selected entry, clearing it inside a
 * guarded step, and reordering by swapping the dragged entry's text with the entry under the
 * pointer. ListReorder keeps the dragged entry as a persistent model index, so its row follows
 * model changes, and turns it into a position counted from 1 for the view's calls. While the
 * window is busy the handlers leave the entries unchanged.
 */
#include "ListInteractions.h"

#include "FileListView.h"

#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "support/PointerFile.h"
#include "support/WindowPointer.h"

#include <QCursor>

namespace qm {

void RemoveSelectedEntry(FileListView& list, const WindowPointer& pointer)
{
    if (pointer.isBusy())
        return;
    if (list.Count() == 0)
        return;
    // Positions count from 1, and 0 means nothing is selected, so only a positive position is
    // removed.
    const int position = list.SelectedPosition();
    if (position > 0)
        list.Remove(position);
}

void PushButton6_Click(FileList& list, const WindowPointer& pointer, MessageBoxes& boxes)
{
    GuardedSteps op(boxes, QString::fromUtf16(location::PushButton6_Click));
    // The clear runs as step 100 of an operation whose failures are reported through boxes under
    // the PushButton6_Click location.
    op.step(100, [&] {
        if (!pointer.isBusy())
            list.Clear();
    });
}

ListReorder::ListReorder(FileListView& list, const WindowPointer& pointer, QString dragIconPath,
                         std::function<int()> screenY)
    : list_(list), pointer_(pointer), dragIconPath_(std::move(dragIconPath)), screenY_(std::move(screenY))
{
    // MouseMove calls screenY_ unconditionally, so an empty function is replaced by one that reads
    // the global cursor position.
    if (!screenY_)
        screenY_ = [] { return QCursor::pos().y(); };
}

int ListReorder::draggedPosition() const
{
    // Model row 2 gives position 3. An invalid index (nothing dragged, or its row removed) gives
    // 0.
    return dragged_.isValid() ? dragged_.row() + 1 : 0;
}

void ListReorder::MouseDown(QPoint viewportPoint)
{
    if (pointer_.isBusy())
        return;
    dragFlag_ = true;
    if (list_.HitTest(viewportPoint) == 0)
        dragged_ = QPersistentModelIndex();
}

void ListReorder::ItemClick()
{
    if (pointer_.isBusy())
        return;
    if (const auto cursor = LoadPointerFile(dragIconPath_))
        list_.viewport()->setCursor(*cursor);
    // Turns off the view's own dragging, so that it does not start alongside the swaps done in
    // MouseMove.
    list_.setDragEnabled(false);
    const int selected = list_.SelectedPosition();
    // Selected position 4 keeps model row 3 as the dragged entry.
    dragged_ = selected > 0 ? QPersistentModelIndex(list_.model()->index(selected - 1, 0))
                            : QPersistentModelIndex();
}

void ListReorder::MouseMove(QPoint viewportPoint)
{
    if (!dragFlag_ || pointer_.isBusy())
        return;
    const int under = list_.HitTest(viewportPoint);
    const int dragged = draggedPosition();
    if (under == 0 || dragged == 0)
        return;
    const QString kept = list_.Text(dragged);
    // Equal texts would swap to no visible change, so the selection and the dragged entry stay
    // where they are.
    if (kept == list_.Text(under))
        return;
    list_.SetText(dragged, list_.Text(under));
    list_.SetText(under, kept);
    list_.SelectPosition(under);
    // The dragged text now sits under the pointer. For example, dragging position 3 over position
    // 5 leaves it at position 5, which is row 4.
    dragged_ = QPersistentModelIndex(list_.model()->index(under - 1, 0));

    // Above screen row 305 the entry above is scrolled into view, below 364 the entry below is,
    // each only when such an entry exists.
    const int y = screenY_();
    if (y < kScrollUpBelow) {
        if (under > 1)
            list_.EnsureVisible(under - 1);
    } else if (y > kScrollDownAbove) {
        if (under < list_.Count())
            list_.EnsureVisible(under + 1);
    }
}

void ListReorder::MouseUp()
{
    // The flag clears even while busy, so later moves do nothing. The arrow cursor is restored
    // only when the window is not busy.
    dragFlag_ = false;
    if (!pointer_.isBusy())
        list_.viewport()->setCursor(Qt::ArrowCursor);
}

} // namespace qm
