#include "DesktopFolder.h"

#include "support/FileUtils.h"
#include "support/PathUtils.h"

#include <QDir>
#include <QStandardPaths>

namespace qm {

QString GetDesktopFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A destination that does not exist would have the first conversion refuse
    // it; the home folder is there.
    if (folder.isEmpty() || !FolderExists(folder))
        folder = QDir::homePath();
    folder = QDir::toNativeSeparators(folder);
    while (folder.endsWith(kSeparator))
        folder.chop(1);
    return folder + kSeparator;
}

} // namespace qm
