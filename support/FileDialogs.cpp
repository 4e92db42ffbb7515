/*
 * Turns the open-file dialog's chosen paths into its single result text, and turns the
 * pipe-separated filter into Qt's name filters. ShowOpen gets the paths from the subclass's
 * chooseFiles, joins them through selectionText, and checks the result's size.
 */
#include "FileDialogs.h"

#include "Failure.h"
#include "PathUtils.h"

namespace qm {

QString FileDialogs::ShowOpen(QWidget* owner, const OpenFileDialog& dialog)
{
    const QStringList paths = chooseFiles(owner, dialog);
    const QString text = selectionText(paths);
    // The size is counted as UTF-8 bytes plus the terminating NUL. With MaxFileSize 260, a
    // 259-byte text needs 260 and fits, while a 260-byte text raises.
    if (text.toUtf8().size() + 1 > dialog.MaxFileSize)
        raise(err::FileNameBufferTooSmall);
    return text;
}

QString FileDialogs::selectionText(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    if (paths.size() == 1)
        return paths.first();
    // The folder as it is usually written: no separator at its end, except the root.
    QString folder = GetFolderPath(paths.first());
    if (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    QString text = folder;
    // Each name is preceded by a NUL, so "/home/a/x" and "/home/a/y" give "/home/a", NUL, "x",
    // NUL, "y".
    for (const QString& path : paths) {
        text += QChar(0);
        text += GetFileName(path);
    }
    return text;
}

QStringList FileDialogs::qtNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in description/pattern pairs, and an odd last part is skipped. The empty
    // part after a trailing '|' is one such part.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already ends with its patterns in parentheses is kept as it is, so
        // the patterns are not shown twice.
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            out << description;
        else
            out << description + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

} // namespace qm
