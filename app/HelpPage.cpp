#include "HelpPage.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

QString HelpPagePath(const QString& programFolder)
{
    const QString name = QString::fromUtf16(kHelpPageName);
    // Beside the program (the build tree), then where installing puts it.
    for (const QString& folder : {programFolder, programFolder + QStringLiteral("/" QUILL_DOC_FROM_PROGRAM)}) {
        const QFileInfo page(QDir(folder).filePath(name));
        if (page.isFile())
            return QDir::cleanPath(page.absoluteFilePath());
    }
    return {};
}

QUrl HelpPageUrl(const QString& programFolder)
{
    const QString path = HelpPagePath(programFolder);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace qm
