#pragma once
// Files and folders dropped on the list.

#include <QStringList>

class QMimeData;

namespace qm {

class FileList;
class MessageBoxes;

// Drag-over: true when the data carries local files (otherwise refuse the drop).
bool DragCarriesFiles(const QMimeData* data);

// Drop: each dropped file appended as dropped; each dropped folder scanned for
// every file, each in its own turn, in the dropped order.
void DropFiles(const QStringList& droppedPaths, FileList& list, MessageBoxes& boxes);

// The local paths a drop carries, in the order the source supplies them.
QStringList DroppedPaths(const QMimeData* data);

// The files the program is started with ("Open with" of a file manager), as the
// paths a drop of them carries: a relative one is taken from currentFolder, and
// "." and ".." parts and doubled separators are removed; empty ones are left out.
QStringList CommandLinePaths(const QStringList& arguments, const QString& currentFolder);

} // namespace qm
