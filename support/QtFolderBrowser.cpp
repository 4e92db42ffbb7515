/*
 * Shows a folders-only picker and returns the chosen folder normalised by browserPath.
 */
#include "QtFolderBrowser.h"

#include <QDir>
#include <QFileDialog>

namespace qm {

QString QtFolderBrowser::BrowseForFolder(QWidget* owner, const QString& prompt,
                                         const QString& startFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, prompt, startFolder, QFileDialog::ShowDirsOnly);
    return browserPath(chosen);
}

QString QtFolderBrowser::browserPath(const QString& chosen)
{
    if (chosen.isEmpty())
        return {};
    // A cancelled dialog gives an empty string and stays empty. cleanPath drops a trailing
    // separator and "." parts: "/home/u/" becomes "/home/u", while "/" stays "/".
    return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

} // namespace qm
