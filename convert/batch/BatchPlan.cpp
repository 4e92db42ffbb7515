#include "BatchPlan.h"

#include "convert/common/ArchiveProcess.h"
#include "convert/common/OutputNaming.h"
#include "Sharding.h"

#include "engine/input/Inputs.h"
#include "engine/input/MaildirInput.h"
#include "engine/input/MboxInput.h"
#include "engine/output/Outputs.h"
#include "filelist/AddFolder.h"
#include "support/Failure.h"
#include "support/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>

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

QString extensionOf(const BatchOptions& options)
{
    const engine::OutputFormat* format = engine::OutputFormatNamed(options.format);
    return format ? format->extension : QStringLiteral("rtf");
}

QString outputFolderOf(const BatchOptions& options)
{
    return options.outputFolder.isEmpty() ? QString() : QFileInfo(options.outputFolder).absoluteFilePath();
}

bool sameFile(const struct stat& a, const QByteArray& path)
{
    struct stat b;
    return ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path with its folder's links resolved, so two spellings of one place compare equal.
QString placeOf(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

QDateTime modifiedTime(const QString& path) { return QFileInfo(path).lastModified(); }

} // namespace

bool GatherInputs(const BatchOptions& options, QStringList& inputs, QString& error)
{
    inputs = options.files;
    if (!options.recursiveFolder.isEmpty()) {
        if (!FolderExists(options.recursiveFolder)) {
            error = QStringLiteral("%1: no such folder").arg(options.recursiveFolder);
            return false;
        }
        ScanFolderTree(options.recursiveFolder, options.extension, {[&](const QString& path) { inputs << path; }, {}, {}});
    }
    if (!options.filesFrom.isEmpty()) {
        const QStringList listed = readPathList(options.filesFrom, error);
        if (!error.isEmpty())
            return false;
        inputs += listed;
    }
    return true;
}

QString SideFileClash(const QString& path, const QStringList& inputs, const BatchOptions& options)
{
    struct stat side;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &side) == 0;
    if (exists && !options.filesFrom.isEmpty() && options.filesFrom != u"-" &&
        sameFile(side, QFile::encodeName(options.filesFrom)))
        return QStringLiteral("is the list of inputs (--files-from)");
    const QString place = placeOf(path);
    const QString folder = outputFolderOf(options);
    const QString extension = extensionOf(options);
    static const QRegularExpression documentName(QStringLiteral("^\\d{5}-.*\\."));
    const QFileInfo sideInfo(place);
    const bool looksLikeDocument = sideInfo.fileName().endsWith(u'.' + extension) &&
                                   documentName.match(sideInfo.fileName()).hasMatch();
    for (const QString& given : inputs) {
        const QString input = QFileInfo(given).absoluteFilePath();
        if (exists && sameFile(side, QFile::encodeName(input)))
            return QStringLiteral("is one of the inputs (%1)").arg(given);
        if (exists && engine::IsMaildir(input))
            for (const engine::InputMessage& file : engine::MaildirMessages(input))
                if (file.refusal.isEmpty() && sameFile(side, file.native))
                    return QStringLiteral("is one of the inputs (%1)").arg(file.path);
        // The results: the input's own, or a document of the mailbox it is
        // (what the input is, is looked at only when the name fits).
        if (placeOf(ResultPath(input, folder, extension)) == place &&
            !engine::DetectInput(input, options.mbox).isMailbox())
            return QStringLiteral("would be the result of %1").arg(given);
        if (looksLikeDocument && placeOf(MailboxOutputFolder(input, folder) + QStringLiteral("/x")) ==
                                     placeOf(sideInfo.absolutePath() + QStringLiteral("/x")) &&
            engine::DetectInput(input, options.mbox).isMailbox())
            return QStringLiteral("would be one of the documents of %1").arg(given);
    }
    // A slip of the shell (--report in/*.eml) makes the first message the
    // report: an existing file is replaced only when it is empty or a report of
    // an earlier run (JSON lines).
    if (exists && S_ISREG(side.st_mode) && side.st_size > 0) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && !file.read(1).startsWith('{'))
            return QStringLiteral("exists and is not a report of an earlier run (remove it or choose another name)");
    }
    return {};
}

struct BatchPlanner::State {
    QStringList inputs;
    BatchOptions options;
    QString folder;    // the output folder, absolute; empty: beside each input
    QString extension;
    qsizetype nextInput = 0;
    ResultClaims claims;

    // The mailbox being read, if any: its messages come one at a time.
    QString mailbox;
    QString documents; // its folder of documents
    QDateTime mailboxTime;
    QString refusal;   // why none of its messages is converted (its folder is taken)
    std::unique_ptr<engine::MessageSource> messages;
    QString unreadable; // the mailbox could not be opened: one failed entry says why

    bool mine(const QString& key) const
    {
        return options.shards <= 0 || InShard(key, options.shard, options.shards);
    }

    BatchEntry entryFor(const QString& input) const
    {
        BatchEntry e;
        e.input = input;
        e.format = options.format;
        e.page = options.page;
        e.attachments = options.attachments;
        e.loadFile = !options.loadFile.isEmpty();
        return e;
    }

    // --combine: the message files given, gathered into one document at the end.
    QStringList combinedMembers;
    bool membersGiven = false;

    BatchEntry combinedEntryFor(const QString& input) const
    {
        BatchEntry e = entryFor(input);
        e.combine = true;
        e.stampPrefix = options.stampPrefix;
        e.stampStart = options.stampStart;
        e.dedupe = options.dedupe;
        return e;
    }

    // The document of the message files: named after the --recursive folder,
    // else "messages", in the output folder (else beside the folder or the
    // first file).
    QString membersDocument() const
    {
        const QString name = options.recursiveFolder.isEmpty()
                                 ? QStringLiteral("messages")
                                 : QFileInfo(QDir::cleanPath(QFileInfo(options.recursiveFolder).absoluteFilePath())).fileName();
        QString place = folder;
        if (place.isEmpty())
            place = options.recursiveFolder.isEmpty()
                        ? QFileInfo(combinedMembers.value(0)).absolutePath()
                        : QFileInfo(QDir::cleanPath(QFileInfo(options.recursiveFolder).absoluteFilePath())).absolutePath();
        return QDir(place).filePath((name.isEmpty() ? QStringLiteral("messages") : name) + QStringLiteral(".pdf"));
    }

    // With skipExisting, an entry whose result is newer than its input is left.
    void skipIfDone(BatchEntry& e, const QDateTime& inputTime) const
    {
        if (!options.skipExisting || e.decision != BatchEntry::Decision::Convert)
            return;
        const QFileInfo result(e.output);
        if (result.exists() && result.lastModified() > inputTime) {
            e.decision = BatchEntry::Decision::Skip;
            e.reason = QStringLiteral("its result is newer");
        }
    }

    // With maxSize, a message larger than that is left with its reason.
    void skipIfTooLarge(BatchEntry& e, qint64 size) const
    {
        if (options.maxSize <= 0 || size <= options.maxSize || e.decision != BatchEntry::Decision::Convert)
            return;
        e.decision = BatchEntry::Decision::Skip;
        e.reason = QStringLiteral("larger than --max-size (%1 bytes)").arg(size);
    }

    void fail(BatchEntry& e, const QString& reason) const
    {
        e.decision = BatchEntry::Decision::Fail;
        e.reason = reason;
    }

    // The next message of the mailbox being read; false when it has no more.
    bool nextMessage(BatchEntry& e)
    {
        engine::InputMessage m;
        while (messages->next(m)) {
            if (!mine(MessageShardKey(m.folder.isEmpty() ? mailbox : mailbox + u'/' + m.folder.join(u'/'), m.position)))
                continue;
            e = entryFor(m.begin >= 0 || m.path.isEmpty() ? mailbox : m.path);
            e.position = m.position;
            e.messageId = m.messageId;
            e.mboxBegin = m.begin;
            e.mboxEnd = m.end;
            e.archiveItem = m.item;
            e.archiveFolder = m.folder.join(u'/');
            if (!m.native.isEmpty() && QFile::encodeName(m.path) != m.native)
                e.nativeInput = m.native;
            const bool archiveItem = m.item != 0 || !m.folder.isEmpty() || !m.place.isEmpty();
            // A folder of an archive that cannot be read has no document: its failure names its place.
            e.output = m.position <= 0 && archiveItem
                           ? documents + (m.folder.isEmpty() ? QString() : u'/' + m.folder.join(u'/'))
                       : archiveItem ? documents + u'/' + ArchiveDocumentPath(m.folder, m.position, m.subject, extension)
                                     : documents + u'/' + MailboxDocumentName(m.position, m.subject, extension);
            if (!refusal.isEmpty())
                fail(e, refusal);
            else if (!m.refusal.isEmpty())
                fail(e, m.refusal);
            skipIfTooLarge(e, m.begin >= 0 ? m.end - m.begin : QFileInfo(m.path).size());
            skipIfDone(e, m.modified.isValid() ? m.modified : mailboxTime);
            return true;
        }
        messages.reset();
        return false;
    }

    // Starts reading a mailbox: claims its folder of documents once, so the
    // plan holds nothing per message, however large the mailbox.
    void openMailbox(const QString& input, const engine::InputKind& kind)
    {
        mailbox = input;
        documents = MailboxOutputFolder(input, folder);
        mailboxTime = modifiedTime(input);
        refusal = claims.claim(documents, input);
        try {
            // A shard of an mbox reads where the messages are from an index
            // beside its documents (one cheap scan makes it), then only its own
            // messages.
            if (options.shards > 1 && !options.list && kind.id == u"mbox" && QDir().mkpath(documents))
                messages = engine::OpenMboxIndexed(input, documents + QStringLiteral("/.quillmere-mbox-index"),
                                                   [this](int position) { return mine(MessageShardKey(mailbox, position)); });
            else
                messages = OpenMailbox(kind, input, true, options.readerProgram, options.timeout);
        } catch (const Failure& failure) {
            messages.reset();
            unreadable = QStringLiteral("the mailbox cannot be read (%1)").arg(failure.description);
        }
    }
};

BatchPlanner::BatchPlanner(const QStringList& inputs, const BatchOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.inputs = inputs;
    s.options = options;
    s.folder = outputFolderOf(options);
    s.extension = extensionOf(options);
}

BatchPlanner::~BatchPlanner() = default;

bool BatchPlanner::next(BatchEntry& e)
{
    State& s = *state_;
    for (;;) {
        if (s.messages && s.nextMessage(e))
            return true;
        if (!s.unreadable.isEmpty()) {
            e = s.entryFor(s.mailbox);
            e.output = s.documents;
            s.fail(e, s.unreadable);
            s.unreadable.clear();
            return true;
        }
        if (s.nextInput >= s.inputs.size()) {
            if (s.options.combine && !s.membersGiven && !s.combinedMembers.isEmpty()) {
                s.membersGiven = true;
                e = s.combinedEntryFor(s.combinedMembers.first());
                e.members = s.combinedMembers;
                e.output = s.membersDocument();
                if (!s.mine(e.output))
                    return false;
                if (const QString why = s.claims.claim(e.output, e.input); !why.isEmpty()) {
                    s.fail(e, why);
                } else if (s.options.skipExisting) {
                    QDateTime newest;
                    for (const QString& member : e.members)
                        newest = std::max(newest, modifiedTime(member));
                    s.skipIfDone(e, newest);
                }
                return true;
            }
            return false;
        }
        const QString given = s.inputs[s.nextInput++];
        // Absolute: the naming rules take a leading separator for a root or
        // network prefix, so a relative name must not reach them.
        const QString input = QFileInfo(given).absoluteFilePath();
        const QFileInfo info(input);
        const bool missing = !info.exists() && !info.isSymLink();
        const engine::Detection detected =
            missing ? engine::Detection{} : engine::DetectInput(input, s.options.mbox);
        if (detected.isMailbox() && s.options.combine) {
            // One document of the whole mailbox: one work item, never split.
            if (!s.mine(input))
                continue;
            e = s.combinedEntryFor(input);
            e.kind = detected.kind->id;
            e.output = ResultPath(input, s.folder, QStringLiteral("pdf"));
            if (const QString why = s.claims.claim(e.output, e.input); !why.isEmpty())
                s.fail(e, why);
            else
                s.skipIfDone(e, modifiedTime(input));
            return true;
        }
        if (detected.isMailbox()) {
            s.openMailbox(input, *detected.kind);
            continue;
        }
        if (s.options.combine && detected.kind) {
            s.combinedMembers << input;
            continue;
        }
        if (!s.mine(given))
            continue;
        e = s.entryFor(input);
        e.output = ResultPath(input, s.folder, s.extension);
        if (detected.kind)
            e.kind = detected.kind->id;
        if (missing) {
            // Bytes of a name that are not UTF-8 reach the program as U+FFFD, so
            // the file cannot be found under the name it was given by.
            s.fail(e, given.contains(QChar::ReplacementCharacter)
                          ? QStringLiteral("cannot be opened: its name is not valid UTF-8; rename the file to convert it")
                          : QStringLiteral("no such file"));
        } else if (!detected.kind) {
            s.fail(e, detected.refusal);
        } else if (const QString why = s.claims.claim(e.output, e.input); !why.isEmpty()) {
            s.fail(e, why);
        } else {
            s.skipIfTooLarge(e, info.size());
            if (s.options.skipExisting) // the input's time is asked for only when it is compared
                s.skipIfDone(e, info.lastModified());
        }
        return true;
    }
}

void PrintWorkItems(BatchPlanner& plan, QTextStream& out)
{
    BatchEntry e;
    while (plan.next(e)) {
        QJsonObject o{{QStringLiteral("input"), e.input}, {QStringLiteral("output"), e.output}};
        if (!e.members.isEmpty())
            o.insert(QStringLiteral("inputs"), QJsonArray::fromStringList(e.members));
        if (e.position > 0) {
            o.insert(QStringLiteral("position"), e.position);
            o.insert(QStringLiteral("message_id"), e.messageId);
        }
        if (e.archiveItem != 0 || !e.archiveFolder.isEmpty()) {
            o.insert(QStringLiteral("folder"), e.archiveFolder);
            o.insert(QStringLiteral("item"), qint64(e.archiveItem));
        }
        o.insert(QStringLiteral("status"), e.decision == BatchEntry::Decision::Convert ? QStringLiteral("convert")
                                           : e.decision == BatchEntry::Decision::Skip  ? QStringLiteral("skip")
                                                                                       : QStringLiteral("fail"));
        if (!e.reason.isEmpty())
            o.insert(QStringLiteral("reason"), e.reason);
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
    }
    out.flush();
}

qsizetype CountBatch(const QStringList& inputs, const BatchOptions& options, const std::atomic<bool>* stop)
{
    const auto stopped = [&] { return stop && *stop; };
    const auto mine = [&](const QString& key) {
        return options.shards <= 0 || InShard(key, options.shard, options.shards);
    };
    qsizetype count = 0;
    for (const QString& given : inputs) {
        if (stopped())
            break;
        const QString input = QFileInfo(given).absoluteFilePath();
        const engine::Detection detected = engine::DetectInput(input, options.mbox);
        if (options.combine) { // a document per mailbox, one of the message files
            count += detected.isMailbox() ? (mine(input) ? 1 : 0) : 0;
            continue;
        }
        if (!detected.isMailbox()) {
            count += mine(given) ? 1 : 0;
            continue;
        }
        try {
            const std::unique_ptr<engine::MessageSource> messages =
                OpenMailbox(*detected.kind, input, false, options.readerProgram, options.timeout);
            engine::InputMessage m;
            while (!stopped() && messages->next(m))
                count += mine(MessageShardKey(m.folder.isEmpty() ? input : input + u'/' + m.folder.join(u'/'), m.position)) ? 1 : 0;
        } catch (const Failure&) {
            ++count; // reported as one failed entry
        }
    }
    if (options.combine && !inputs.isEmpty())
        ++count; // the document of the message files, when there are any
    return count;
}

} // namespace qm
