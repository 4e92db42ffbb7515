#include "DesktopFolder.h"

#include "support/Failure.h"
#include "support/PathUtils.h"

#include <QDir>
#include <QStandardPaths>

namespace qm {

QString GetDesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        raise(err::InvalidCall);
    QString folder = QDir::toNativeSeparators(desktop);
    if (!folder.endsWith(kSeparator))
        folder += kSeparator;
    return folder;
}

} // namespace qm
