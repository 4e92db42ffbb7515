/*
 * Adapts a QTreeWidget to the FileList interface. Each entry is a top-level item whose column 0
 * holds the path, with the same text as its tooltip, and a position is the item's index plus one.
 * entry() does the range check for Text, Remove, SetText, SelectPosition and EnsureVisible,
 * raising InvalidCall outside 1..Count. Rows are selected one at a time, and only drops from
 * outside are taken.
 */
#include "FileListView.h"

#include "support/Failure.h"

#include <QFocusEvent>

namespace qm {

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list never drags its own rows out; it only takes drops from outside.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    // Item views receive drop events on their viewport, so it must accept drops as well as the
    // widget.
    viewport()->setAcceptDrops(true);
    // A long path loses its middle, never its file name; the row's tooltip shows
    // it whole.
    setTextElideMode(Qt::ElideMiddle);
}

QTreeWidgetItem* FileListView::entry(int position) const
{
    if (position < 1 || position > topLevelItemCount())
        qm::raise(err::InvalidCall);
    return topLevelItem(position - 1);
}

void FileListView::Append(const QString& path)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, path);
    item->setToolTip(0, path);
    addTopLevelItem(item);
}

int FileListView::Count() const { return topLevelItemCount(); }

QString FileListView::Text(int position) const { return entry(position)->text(0); }

void FileListView::Remove(int position)
{
    // Called only for its range check. The item taken out is no longer owned by the tree, so it is
    // deleted here.
    entry(position);
    delete takeTopLevelItem(position - 1);
}

void FileListView::Clear() { clear(); }

void FileListView::SetText(int position, const QString& text)
{
    QTreeWidgetItem* item = entry(position);
    item->setText(0, text);
    item->setToolTip(0, text);
}

int FileListView::SelectedPosition() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return 0;
    // With single selection there is at most one selected item. Its index plus one is the
    // position.
    return indexOfTopLevelItem(items.first()) + 1;
}

void FileListView::SelectPosition(int position)
{
    QTreeWidgetItem* item = entry(position);
    setCurrentItem(item);
    item->setSelected(true);
}

int FileListView::HitTest(QPoint viewportPoint) const
{
    QTreeWidgetItem* item = itemAt(viewportPoint);
    // An empty area below the last row has no item and gives 0.
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

void FileListView::EnsureVisible(int position) { scrollToItem(entry(position)); }

void FileListView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event); // makes the first row current when none is
    // Focus from a mouse click or from code leaves the selection alone.
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (byKeyboard && SelectedPosition() == 0 && Count() > 0) {
        // Keeps the current row when there is one; otherwise it falls back to position 1.
        const int current = currentItem() ? indexOfTopLevelItem(currentItem()) + 1 : 1;
        SelectPosition(current);
    }
}

} // namespace qm
