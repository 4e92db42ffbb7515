#include "BatchPlan.h"

#include "CollectingMessageBoxes.h"

#include "filelist/AddFolder.h"
#include "filelist/EventYield.h"
#include "filelist/FileList.h"
#include "support/ApplicationError.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <cstdio>

namespace qm {

namespace {

QStringList readPathList(const QString& source, QString& error)
{
    QFile file;
    const bool ok = source == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                 : (file.setFileName(source), file.open(QIODevice::ReadOnly));
    if (!ok) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(source, file.errorString());
        return {};
    }
    QStringList paths;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            paths << QFile::decodeName(line);
    }
    return paths;
}

} // namespace

bool GatherInputs(const BatchOptions& options, QStringList& inputs, QString& error)
{
    inputs = options.files;
    if (!options.recursiveFolder.isEmpty()) {
        if (!FolderExists(options.recursiveFolder)) {
            error = QStringLiteral("%1: no such folder").arg(options.recursiveFolder);
            return false;
        }
        MemoryFileList found;
        CollectingMessageBoxes boxes;
        GuardedSteps scan(boxes, QString::fromUtf16(location::PushButton4_Click));
        EventYield noWindow(1 << 30);
        AddFolderFiles(scan, options.recursiveFolder, options.extension, found, boxes, noWindow);
        inputs += found.texts();
    }
    if (!options.filesFrom.isEmpty()) {
        const QStringList listed = readPathList(options.filesFrom, error);
        if (!error.isEmpty())
            return false;
        inputs += listed;
    }
    return true;
}

std::uint64_t PathHash(const QString& path)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : path.toUtf8()) {
        hash ^= std::uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool InShard(const QString& path, int k, int n)
{
    return n <= 1 || PathHash(path) % std::uint64_t(n) == std::uint64_t(k - 1);
}

QString CommandLineOutputPath(const QString& input, const QString& outputFolder)
{
    const QString base = StripExtension(GetFileName(input));
    QString folder = outputFolder.isEmpty() ? GetFolderPath(input) : outputFolder;
    // Joined without CollapseBackslashes, which would print an absolute path here
    // with a doubled leading separator.
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    if (folder.isEmpty())
        return base + QStringLiteral(".rtf");
    if (folder == kSeparator)
        return folder + base + QStringLiteral(".rtf");
    return folder + kSeparator + base + QStringLiteral(".rtf");
}

QList<BatchEntry> PlanBatch(const QStringList& inputs, const BatchOptions& options)
{
    const QString folder = options.outputFolder.isEmpty() ? QString()
                                                          : QFileInfo(options.outputFolder).absoluteFilePath();
    QList<BatchEntry> entries;
    entries.reserve(inputs.size());
    QHash<QString, QString> writers; // output (cleaned) -> the input that writes it
    for (const QString& given : inputs) {
        BatchEntry e;
        // Absolute: the naming rules take a leading separator for a root or
        // network prefix, so a relative name must not reach them.
        e.input = QFileInfo(given).absoluteFilePath();
        e.output = CommandLineOutputPath(e.input, folder);
        const QFileInfo info(e.input);
        if (info.isDir()) {
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("is a folder, not a message file");
        } else if (!info.exists() && !info.isSymLink()) {
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("no such file");
        } else {
            const QString key = QDir::cleanPath(e.output);
            const auto earlier = writers.constFind(key);
            if (earlier != writers.constEnd()) {
                e.decision = BatchEntry::Decision::Fail;
                e.reason = QStringLiteral("would overwrite %1, the result of %2").arg(e.output, *earlier);
            } else {
                writers.insert(key, e.input);
                const QFileInfo result(e.output);
                if (options.skipExisting && result.exists() && result.lastModified() > info.lastModified()) {
                    e.decision = BatchEntry::Decision::Skip;
                    e.reason = QStringLiteral("its result is newer");
                }
            }
        }
        entries << e;
    }
    return entries;
}

} // namespace qm
