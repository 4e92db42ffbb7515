#include "BatchPlan.h"

#include "engine/Mailbox.h"
#include "engine/formats/DocumentFormats.h"
#include "support/Failure.h"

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
#include <tuple>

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

QString CommandLineOutputPath(const QString& input, const QString& outputFolder, const QString& extension)
{
    const QString name = StripExtension(GetFileName(input)) + u'.' + extension;
    QString folder = outputFolder.isEmpty() ? GetFolderPath(input) : outputFolder;
    // Joined without CollapseBackslashes, which would print an absolute path here
    // with a doubled leading separator.
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    if (folder.isEmpty())
        return name;
    if (folder == kSeparator)
        return folder + name;
    return folder + kSeparator + name;
}

QString MailboxDocumentName(int position, const QString& subject, const QString& extension)
{
    QByteArray safe;
    for (const QChar c : subject.simplified()) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            safe += ' ';
        else
            safe += QString(c).toUtf8();
    }
    QString name = QString::fromUtf8(safe).simplified();
    // At most 80 bytes of UTF-8, never cutting a character in two.
    while (name.toUtf8().size() > 80)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    name = name.trimmed();
    while (name.startsWith(u'.')) // no hidden files, no "." or ".."
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("no-subject");
    return QStringLiteral("%1-%2.%3").arg(position, 5, 10, QLatin1Char('0')).arg(name, extension);
}

QString MailboxOutputFolder(const QString& mailbox, const QString& outputFolder)
{
    const QFileInfo info(QDir::cleanPath(mailbox));
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    name = dot > 0 ? name.left(dot) : name + QStringLiteral("-documents");
    return (outputFolder.isEmpty() ? info.absolutePath() : outputFolder) + u'/' + name;
}

namespace {

enum class InputKind { Message, Mbox, Maildir };

InputKind kindOf(const QString& path, const BatchOptions& options)
{
    const QFileInfo info(path);
    if (info.isDir())
        return engine::IsMaildir(path) ? InputKind::Maildir : InputKind::Message;
    if (info.isFile() && (options.mbox || engine::LooksLikeMbox(path)))
        return InputKind::Mbox;
    return InputKind::Message;
}

} // namespace

QList<BatchEntry> PlanBatch(const QStringList& inputs, const BatchOptions& options)
{
    const QString folder = options.outputFolder.isEmpty() ? QString()
                                                          : QFileInfo(options.outputFolder).absoluteFilePath();
    const engine::SaveFormat format = engine::SaveFormatFromExtension(options.format).value_or(engine::SaveFormat::Rtf);
    const QString extension = engine::SaveFormatExtension(format);
    const int fileFormat = int(format);
    QList<BatchEntry> entries;
    entries.reserve(inputs.size());
    QHash<QString, QString> writers; // output (cleaned) -> the input that writes it
    const auto mine = [&](const QString& key) {
        return options.shards <= 0 || InShard(key, options.shard, options.shards);
    };
    // Every entry that reaches here and is to be converted: no two write one
    // result; with skipExisting, a result newer than its input is left.
    const auto skipIfDone = [&](BatchEntry& e, const QDateTime& inputTime) {
        const QFileInfo result(e.output);
        if (options.skipExisting && result.exists() && result.lastModified() > inputTime) {
            e.decision = BatchEntry::Decision::Skip;
            e.reason = QStringLiteral("its result is newer");
        }
    };
    // Whether the output (a file, or a mailbox's folder of documents) is still
    // free; else the entry fails and the earlier writer's result stays.
    const auto claim = [&](BatchEntry& e, const QString& output, const QString& writer) {
        const QString key = QDir::cleanPath(output);
        const auto earlier = writers.constFind(key);
        if (earlier == writers.constEnd()) {
            writers.insert(key, writer);
            return true;
        }
        e.decision = BatchEntry::Decision::Fail;
        e.reason = QStringLiteral("would overwrite %1, the result of %2").arg(output, *earlier);
        return false;
    };
    for (const QString& given : inputs) {
        // Absolute: the naming rules take a leading separator for a root or
        // network prefix, so a relative name must not reach them.
        const QString input = QFileInfo(given).absoluteFilePath();
        const QFileInfo info(input);
        const InputKind kind = kindOf(input, options);
        if (kind == InputKind::Mbox) {
            const QString documents = MailboxOutputFolder(input, folder);
            // The folder is claimed once for the whole mailbox: the plan keeps
            // no more than each message's own entry, however large the mailbox.
            BatchEntry folderEntry;
            const bool free = claim(folderEntry, documents, input);
            try {
                engine::ScanMbox(input, [&](const engine::MailboxMessage& m) {
                    if (!mine(input + u'#' + QString::number(m.position)))
                        return;
                    BatchEntry e;
                    e.input = input;
                    e.position = m.position;
                    e.messageId = m.messageId;
                    e.mboxBegin = m.begin;
                    e.mboxEnd = m.end;
                    e.output = documents + u'/' + MailboxDocumentName(m.position, m.subject, extension);
                    e.fileFormat = fileFormat;
                    e.page = options.page;
                    if (free)
                        skipIfDone(e, info.lastModified());
                    else
                        std::tie(e.decision, e.reason) = std::tie(folderEntry.decision, folderEntry.reason);
                    entries << e;
                });
            } catch (const Failure& failure) {
                BatchEntry e;
                e.input = input;
                e.output = documents;
                e.decision = BatchEntry::Decision::Fail;
                e.reason = QStringLiteral("the mailbox cannot be read (%1)").arg(failure.description);
                entries << e;
            }
            continue;
        }
        if (kind == InputKind::Maildir) {
            const QString documents = MailboxOutputFolder(input, folder);
            BatchEntry folderEntry;
            const bool free = claim(folderEntry, documents, input);
            int position = 0;
            for (const QString& file : engine::MaildirMessages(input)) {
                ++position;
                if (!mine(input + u'#' + QString::number(position)))
                    continue;
                const engine::MailboxMessage m = engine::MessageSummary(file);
                BatchEntry e;
                e.input = file;
                e.position = position;
                e.messageId = m.messageId;
                e.output = documents + u'/' + MailboxDocumentName(position, m.subject, extension);
                e.fileFormat = fileFormat;
                e.page = options.page;
                if (free)
                    skipIfDone(e, QFileInfo(file).lastModified());
                else
                    std::tie(e.decision, e.reason) = std::tie(folderEntry.decision, folderEntry.reason);
                entries << e;
            }
            continue;
        }
        if (!mine(given))
            continue;
        BatchEntry e;
        e.input = input;
        e.output = CommandLineOutputPath(e.input, folder, extension);
        e.fileFormat = fileFormat;
        e.page = options.page;
        if (info.isDir()) {
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("is a folder, not a message file");
        } else if (!info.exists() && !info.isSymLink()) {
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("no such file");
        } else if (claim(e, e.output, e.input)) {
            skipIfDone(e, info.lastModified());
        }
        entries << e;
    }
    return entries;
}

} // namespace qm
