#pragma once
// Editing the list on the list control: removing the selected entry, clearing the
// list, and reordering entries by pressing on one and moving over the others.

#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>

#include <functional>

namespace qm {

class FileList;
class FileListView;
class MessageBoxes;
class WindowPointer;

// Delete key and double-click: removes the selected entry. Does nothing while the
// window is busy, on an empty list, or when no entry is selected.
void RemoveSelectedEntry(FileListView& list, const WindowPointer& pointer);

// "Clear List": removes every entry unless the window is busy. One step (100).
void PushButton6_Click(FileList& list, const WindowPointer& pointer, MessageBoxes& boxes);

// Reordering by dragging. The window forwards the list's mouse events in the
// order they arrive: MouseDown, ItemClick (on an entry), MouseMove..., MouseUp.
// While the window is busy, reordering is refused like removing and clearing:
// the run reads the entries one by one between window events, so a drag would
// swap rows under it in jumps, converting one entry twice and another never.
// The entries, the dragged entry and the list's pointer then stay as they are.
class ListReorder {
public:
    // screenY gives the pointer's vertical screen position (QCursor::pos() by default).
    ListReorder(FileListView& list, const WindowPointer& pointer, QString dragIconPath,
                std::function<int()> screenY = {});

    // Any button pressed on the list. A press that is not on an entry forgets the
    // dragged entry, so a stray press never moves an entry of an earlier drag.
    void MouseDown(QPoint viewportPoint);
    // An entry was clicked: it becomes the dragged entry and the list shows the
    // drag pointer (when drag.ico can be read; otherwise the pointer stays).
    void ItemClick();
    // The pointer moved over the list: one reorder step.
    void MouseMove(QPoint viewportPoint);
    // The button was released on the list.
    void MouseUp();

    bool dragFlag() const { return dragFlag_; }
    // Position of the dragged entry, 0 when there is none.
    int draggedPosition() const;

    // Rows above this screen row scroll the entry above into view after a swap;
    // rows below the other bound scroll the entry below into view.
    static constexpr int kScrollUpBelow = 305;
    static constexpr int kScrollDownAbove = 364;

private:
    FileListView& list_;
    const WindowPointer& pointer_;
    QString dragIconPath_;
    std::function<int()> screenY_;
    bool dragFlag_ = false;
    QPersistentModelIndex dragged_;
};

} // namespace qm
