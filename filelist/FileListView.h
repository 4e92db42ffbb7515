#pragma once
// The list control of the main window (ListView1): a one-column tree widget whose
// rows are the entries of the input file list.

#include "filelist/FileList.h"

#include <QPoint>
#include <QTreeWidget>

namespace qm {

class FileListView : public QTreeWidget, public FileList {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    void Append(const QString& path) override;
    int Count() const override;
    QString Text(int position) const override;
    void Remove(int position) override;
    void Clear() override;
    void SetText(int position, const QString& text) override;

    // Position of the selected entry, 0 when none is selected.
    int SelectedPosition() const;
    // Makes the entry at position the selected (and current) one.
    void SelectPosition(int position);
    // Position of the entry at a point of the viewport, 0 when there is none.
    int HitTest(QPoint viewportPoint) const;
    // Scrolls the list so that the entry at position is visible.
    void EnsureVisible(int position);

protected:
    // Reached by Tab or Shift+Tab, the list selects its current row, so Delete
    // removes it at once.
    void focusInEvent(QFocusEvent* event) override;

private:
    QTreeWidgetItem* entry(int position) const;
};

} // namespace qm
