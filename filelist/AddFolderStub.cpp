// Placeholder bodies so the window can be built before the folder scan lands.
#include "AddFolder.h"
#include "DropFiles.h"

#include <QMimeData>
#include <QUrl>

namespace qm {

void PushButton4_Click(AddFolderContext&) {}
bool HasUnusableChars(const QString&) { return false; }
void GetSubDirectories2016(QStringList&, bool, MessageBoxes&) {}
bool DragCarriesFiles(const QMimeData* data) { return data && data->hasUrls(); }
void DropFiles(const QStringList&, FileList&, MessageBoxes&) {}
QStringList DroppedPaths(const QMimeData*) { return {}; }

} // namespace qm
