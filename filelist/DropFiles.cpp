// Files and folders dropped on the list. Dropped files are appended as dropped;
// each dropped folder is scanned for every file, like "Add All EML File(s) In
// Folder" but without asking, without the busy pointer and without settings.

#include "DropFiles.h"

#include "AddFolder.h"
#include "EventYield.h"
#include "FileList.h"
#include "FolderScan.h"

#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace qm {

namespace {

// Where drop failures are reported from; the steps are numbered like those of the
// other guarded handlers. A failure ends the work on the dropped path it concerns,
// and the drop goes on with the next one.
constexpr char16_t kDropLocation[] = u"in Ferrowin2021/08/31.Form1.ListView1_OLEDragDrop ";

// True when the path exists as an entry at all (a link that leads nowhere too).
bool entryExists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Adds the files of one dropped folder's tree. Returns false once a step failed.
bool dropFolder(GuardedSteps& op, const QString& dropped, FileList& list, MessageBoxes& boxes,
                EventYield& yield)
{
    FolderScanState state([&] { yield(); });
    QStringList folders;
    if (!op.step(106, [&] { folders = QStringList{FolderEntry(dropped)}; }))
        return false;
    if (!op.step(108, [&] { GetSubDirectories2016(folders, true, boxes, state); }))
        return false;
    for (QString folder : std::as_const(folders)) { // 110
        if (!op.step(112, [&] { folder.chop(1); }))
            return false;
        QStringList names;
        if (!op.step(114, [&] { names = ListFiles(folder, QStringLiteral("*.*")); }))
            return false;
        for (const QString& name : std::as_const(names)) { // 116
            yield();
            if (name.startsWith(QLatin1Char('~'))) // 118
                continue;
            QString path;
            if (!op.step(120, [&] { path = folder + kSeparator + name; }))
                return false;
            if (!op.step(122, [&] {
                    if (FileQualifiesForList(path))
                        list.Append(CollapseBackslashes(path));
                }))
                return false;
        } // 124
    }
    return true;
}

} // namespace

bool DragCarriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

QStringList DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QString path = QDir::toNativeSeparators(url.toLocalFile());
        if (path.isEmpty())
            continue;
        while (path.endsWith(kSeparator) && !IsRootFolder(path))
            path.chop(1);
        paths.append(path);
    }
    return paths;
}

QStringList CommandLinePaths(const QStringList& arguments, const QString& currentFolder)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (!argument.isEmpty())
            urls << QUrl::fromLocalFile(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(argument)));
    }
    QMimeData data;
    data.setUrls(urls);
    return DroppedPaths(&data);
}

void DropFiles(const QStringList& droppedPaths, FileList& list, MessageBoxes& boxes)
{
    GuardedSteps op(boxes, QString::fromUtf16(kDropLocation));
    EventYield yield;
    qsizetype count = 0;
    op.step(100, [&] { count = droppedPaths.size(); });
    for (qsizetype i = 0; i < count; ++i) { // 102
        const QString& dropped = droppedPaths.at(i);
        bool isFolder = false;
        if (!op.step(104, [&] {
                isFolder = entryExists(dropped)
                    && (FileAttributeSet(dropped) & attr::Directory) != 0;
            }))
            continue;
        if (isFolder)
            dropFolder(op, dropped, list, boxes, yield);
        else
            op.step(126, [&] { list.Append(dropped); });
    }
}

} // namespace qm
