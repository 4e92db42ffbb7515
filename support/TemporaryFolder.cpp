#include "TemporaryFolder.h"

#include "PathUtils.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {

QString TemporaryFolder()
{
    QString folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty()) {
        // A folder of our own, so other users can neither read the copies nor plant
        // files under the names we are about to write.
        folder = QDir::tempPath() + kSeparator + QStringLiteral("quillmere-%1").arg(::getuid());
        const QByteArray p = QFile::encodeName(folder);
        ::mkdir(p.constData(), 0700);
        struct stat st;
        if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 07777) != 0700)
            ::chmod(p.constData(), 0700);
    }
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    return folder;
}

bool TemporaryFolderUsable(const QString& folder)
{
    const QByteArray p = QFile::encodeName(folder);
    struct stat st;
    return !folder.isEmpty() && ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(p.constData(), W_OK | X_OK) == 0;
}

} // namespace qm
