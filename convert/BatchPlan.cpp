/*
 * Turns the command-line inputs into a stream of batch entries, each an input with its output
 * path, format and a decision. GatherInputs merges the named files, the files found under a
 * recursive folder and the paths of a list file. BatchPlanner::next then yields one entry at a
 * time; for an mbox or Maildir input it hands out that mailbox's messages one by one before taking
 * the next input. A table of claimed outputs gives each path to the first input that would write
 * it, and any later input fails instead of overwriting it. Sharding and skip-existing are applied
 * as each entry is made, and SideFileClash checks separately that a side file such as the report
 * is neither an input nor a result.
 */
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
#include "support/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>
#include <tuple>

namespace qm {

namespace {

// Reads one path per line from the file, or from standard input for "-". Trailing CR and LF are
// removed, so lists with CRLF endings work, and blank lines are skipped. Names are decoded with
// the local file-name encoding. On failure it returns an empty list and sets error.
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

// Inputs keep this order: the named files, then the files with the chosen extension found under
// the recursive folder, then the listed paths.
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
        // A failure shows as a non-empty error, so an empty list file is not one; this needs error
        // to be empty when the function is called.
        if (!error.isEmpty())
            return false;
        inputs += listed;
    }
    return true;
}

// XORs each UTF-8 byte into a 64-bit value and then multiplies, wrapping modulo 2^64. The result
// depends only on the bytes of the path, so separate processes given the same path agree on its
// shard.
std::uint64_t PathHash(const QString& path)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : path.toUtf8()) {
        hash ^= std::uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// k counts from 1: with n = 4, a path whose hash leaves remainder 2 belongs to shard 3. An n of 1
// or less takes every path.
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
    // Trailing separators are trimmed but a lone separator is kept, so a root folder gives
    // separator plus name, never two separators.
    if (folder.isEmpty())
        return name;
    if (folder == kSeparator)
        return folder + name;
    return folder + kSeparator + name;
}

// The position is zero-padded to five digits, so position 7 gives "00007-", then the SafeFileName
// form of the subject ("no-subject" when that is empty), then the extension. Positions from 100000
// on take six digits.
QString MailboxDocumentName(int position, const QString& subject, const QString& extension)
{
    QString name = SafeFileName(subject, 80);
    if (name.isEmpty())
        name = QStringLiteral("no-subject");
    return QStringLiteral("%1-%2.%3").arg(position, 5, 10, QLatin1Char('0')).arg(name, extension);
}

// The folder takes the mailbox's name without its last extension, so "box.mbox" gives "box". A
// name with no dot, or with only a leading dot such as ".mail", gets "-documents" appended
// instead, so the folder never takes the mailbox's own name in the same place. It sits beside the
// mailbox unless an output folder is given.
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

// A folder is a Maildir only when IsMaildir says so; any other folder counts as a message and
// later fails as a folder. A file is an mbox when --mbox is given or when its content looks like
// one.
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

namespace {

// The same device and inode mean the same file, whatever path or link reaches it; the result is
// false when the path cannot be stat'ed.
bool sameFile(const struct stat& a, const QByteArray& path)
{
    struct stat b;
    return ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path with its folder's links resolved, so two spellings of one place compare equal.
QString placeOf(const QString& path)
{
    // Only the folder is canonicalized, so a file that does not exist yet still gets a place; if
    // the folder is missing as well, its cleaned absolute path is used.
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

} // namespace

// Returns why path, a side file such as the report, cannot be used, or an empty string when it
// can. An existing file is compared by inode with the list file, with each input and with each
// message of a Maildir input. Results, which may not exist yet, are compared by place.
QString SideFileClash(const QString& path, const QStringList& inputs, const BatchOptions& options)
{
    struct stat side;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &side) == 0;
    if (exists && !options.filesFrom.isEmpty() && options.filesFrom != u"-" &&
        sameFile(side, QFile::encodeName(options.filesFrom)))
        return QStringLiteral("is the list of inputs (--files-from)");
    const QString place = placeOf(path);
    const QString folder = options.outputFolder.isEmpty() ? QString() : QFileInfo(options.outputFolder).absoluteFilePath();
    const engine::SaveFormat format = engine::SaveFormatFromExtension(options.format).value_or(engine::SaveFormat::Rtf);
    const QString extension = engine::SaveFormatExtension(format);
    static const QRegularExpression documentName(QStringLiteral("^\\d{5}-.*\\."));
    for (const QString& given : inputs) {
        const QString input = QFileInfo(given).absoluteFilePath();
        const QByteArray native = QFile::encodeName(input);
        if (exists && sameFile(side, native))
            return QStringLiteral("is one of the inputs (%1)").arg(given);
        if (exists && engine::IsMaildir(input))
            for (const engine::MaildirFile& file : engine::MaildirMessages(input))
                if (file.refusal.isEmpty() && sameFile(side, file.native))
                    return QStringLiteral("is one of the inputs (%1)").arg(file.path);
        // The results: the input's own, or a document of the mailbox it is.
        if (placeOf(CommandLineOutputPath(input, folder, extension)) == place && kindOf(input, options) == InputKind::Message)
            return QStringLiteral("would be the result of %1").arg(given);
        const QFileInfo sideInfo(place);
        // A mailbox document is recognised by its name (five digits, a dash, the extension) and by
        // its folder being that input's folder of documents. "/x" is appended to both folders so
        // that placeOf canonicalizes the folder itself rather than its parent. Only mbox and
        // Maildir inputs produce such documents.
        if (sideInfo.fileName().endsWith(u'.' + extension) && documentName.match(sideInfo.fileName()).hasMatch() &&
            placeOf(MailboxOutputFolder(input, folder) + QStringLiteral("/x")) == placeOf(sideInfo.absolutePath() + QStringLiteral("/x")) &&
            kindOf(input, options) != InputKind::Message)
            return QStringLiteral("would be one of the documents of %1").arg(given);
    }
    // A slip of the shell (--report in/*.eml) makes the first message the
    // report: an existing file is replaced only when it is empty or a report of
    // an earlier run (JSON lines).
    if (exists && S_ISREG(side.st_mode) && side.st_size > 0) {
        // Only the first byte is read, and a file starting with '{' passes as an earlier report;
        // an empty or missing file passes as well.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && !file.read(1).startsWith('{'))
            return QStringLiteral("exists and is not a report of an earlier run (remove it or choose another name)");
    }
    return {};
}

// A planner's state: the inputs and options, the format chosen once, the index of the next input,
// the claimed outputs, and the mailbox being expanded.
struct BatchPlanner::State {
    QStringList inputs;
    BatchOptions options;
    QString folder;     // the output folder, absolute; empty: beside each input
    QString extension;
    int fileFormat = 0;
    qsizetype nextInput = 0;
    QHash<QString, QString> writers; // output (cleaned) -> the input that writes it

    // The mailbox being read, if any: its messages come one at a time.
    QString mailbox;
    QString documents;  // its folder of documents
    QDateTime mailboxTime;
    BatchEntry refusal; // why none of its messages is converted (when its folder is taken)
    // free is false when another input already owns this mailbox's folder of documents; every
    // message then copies refusal.
    bool free = true;
    // Set while an mbox still has messages to give; reset when it is exhausted.
    std::unique_ptr<engine::MboxScanner> mbox;
    bool unreadable = false; // the mbox could not be opened: one failed entry says so
    QList<engine::MaildirFile> maildirFiles;
    int maildirPosition = 0;

    // Without sharding every key belongs to this run. Keys are the paths as given for messages,
    // and mailbox#position for the messages of a mailbox.
    bool mine(const QString& key) const
    {
        return options.shards <= 0 || InShard(key, options.shard, options.shards);
    }

    // With skipExisting, an entry whose result is newer than its input is left.
    void skipIfDone(BatchEntry& e, const QDateTime& inputTime) const
    {
        const QFileInfo result(e.output);
        // The result must be strictly newer, so equal timestamps lead to a new conversion.
        if (options.skipExisting && result.exists() && result.lastModified() > inputTime) {
            e.decision = BatchEntry::Decision::Skip;
            e.reason = QStringLiteral("its result is newer");
        }
    }

    // Whether the output (a file, or a mailbox's folder of documents) is still
    // free; else the entry fails and the earlier writer's result stays.
    bool claim(BatchEntry& e, const QString& output, const QString& writer)
    {
        // Keys are cleaned, so "out/./a.rtf" and "out/a.rtf" count as one output. A mailbox's
        // folder of documents shares this table with single results.
        const QString key = QDir::cleanPath(output);
        const auto earlier = writers.constFind(key);
        if (earlier == writers.constEnd()) {
            writers.insert(key, writer);
            return true;
        }
        e.decision = BatchEntry::Decision::Fail;
        e.reason = QStringLiteral("would overwrite %1, the result of %2").arg(output, *earlier);
        return false;
    }

    // The document name uses the message's position in the mailbox, so a name does not depend on
    // which messages a shard skips.
    void messageEntry(BatchEntry& e, int position, const QString& subject, const QDateTime& inputTime)
    {
        e.position = position;
        e.output = documents + u'/' + MailboxDocumentName(position, subject, extension);
        e.fileFormat = fileFormat;
        e.page = options.page;
        // When the folder is taken, no claim is made per message; each message gets the refusal's
        // Fail decision and reason.
        if (free)
            skipIfDone(e, inputTime);
        else
            std::tie(e.decision, e.reason) = std::tie(refusal.decision, refusal.reason);
    }

    // The next message of the mailbox being read; false when it has no more.
    bool nextMessage(BatchEntry& e)
    {
        // Messages of an mbox outside this shard are passed over; at the end the scanner is
        // released, which ends this mailbox.
        if (mbox) {
            engine::MailboxMessage m;
            while (mbox->next(m)) {
                if (!mine(mailbox + u'#' + QString::number(m.position)))
                    continue;
                e = BatchEntry();
                e.input = mailbox;
                e.messageId = m.messageId;
                e.mboxBegin = m.begin;
                e.mboxEnd = m.end;
                messageEntry(e, m.position, m.subject, mailboxTime);
                return true;
            }
            mbox.reset();
            return false;
        }
        while (maildirPosition < maildirFiles.size()) {
            // maildirPosition is advanced before use, so positions count from 1: the first file
            // becomes "00001-..." with the shard key mailbox#1.
            const engine::MaildirFile& file = maildirFiles[maildirPosition++];
            if (!mine(mailbox + u'#' + QString::number(maildirPosition)))
                continue;
            e = BatchEntry();
            e.input = file.path;
            // When the decoded name does not encode back to the raw bytes, the entry also carries
            // the raw bytes.
            if (QFile::encodeName(file.path) != file.native)
                e.nativeInput = file.native;
            // A file refused by the Maildir scan still gets an entry and a name, and fails with
            // the scan's reason.
            if (!file.refusal.isEmpty()) {
                messageEntry(e, maildirPosition, QString(), QDateTime());
                e.decision = BatchEntry::Decision::Fail;
                e.reason = file.refusal;
                return true;
            }
            const engine::MailboxMessage m = engine::MessageSummary(file.native);
            e.messageId = m.messageId;
            struct stat st;
            // The modification time, to the millisecond, comes from stat on the raw name; if stat
            // fails the time is invalid.
            const QDateTime modified = ::stat(file.native.constData(), &st) == 0
                                           ? QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                                            st.st_mtim.tv_nsec / 1000000)
                                           : QDateTime();
            messageEntry(e, maildirPosition, m.subject, modified);
            return true;
        }
        maildirFiles.clear();
        return false;
    }

    // Starts reading a mailbox: claims its folder of documents once, so the
    // plan holds nothing per message, however large the mailbox.
    void openMailbox(const QString& input, InputKind kind)
    {
        mailbox = input;
        documents = MailboxOutputFolder(input, folder);
        mailboxTime = QFileInfo(input).lastModified();
        refusal = BatchEntry();
        // The mailbox path claims the folder of documents; if another input owns it already, free
        // becomes false.
        free = claim(refusal, documents, input);
        maildirPosition = 0;
        if (kind == InputKind::Maildir) {
            maildirFiles = engine::MaildirMessages(input);
            return;
        }
        // If the scanner throws Failure, unreadable is set, and next reports the mailbox as one
        // failed entry whose output is the folder of documents.
        try {
            mbox = std::make_unique<engine::MboxScanner>(input);
        } catch (const Failure&) {
            mbox.reset(); // reported when its first message is asked for
            unreadable = true;
        }
    }
};

BatchPlanner::BatchPlanner(const QStringList& inputs, const BatchOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.inputs = inputs;
    s.options = options;
    // The output folder is made absolute, and empty means beside each input. An unknown format
    // falls back to RTF; fileFormat keeps the enum as an int.
    s.folder = options.outputFolder.isEmpty() ? QString() : QFileInfo(options.outputFolder).absoluteFilePath();
    const engine::SaveFormat format = engine::SaveFormatFromExtension(options.format).value_or(engine::SaveFormat::Rtf);
    s.extension = engine::SaveFormatExtension(format);
    s.fileFormat = int(format);
}

BatchPlanner::~BatchPlanner() = default;

// Each pass takes the open mailbox's next message first, then one report for an unreadable mbox,
// then the next input. A mailbox input yields no entry of its own and just starts the loop again.
// The function returns false only when every input is used up.
bool BatchPlanner::next(BatchEntry& e)
{
    State& s = *state_;
    for (;;) {
        if ((s.mbox || !s.maildirFiles.isEmpty()) && s.nextMessage(e))
            return true;
        if (s.unreadable) {
            s.unreadable = false;
            e = BatchEntry();
            e.input = s.mailbox;
            e.output = s.documents;
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("the mailbox cannot be read");
            return true;
        }
        if (s.nextInput >= s.inputs.size())
            return false;
        const QString given = s.inputs[s.nextInput++];
        // Absolute: the naming rules take a leading separator for a root or
        // network prefix, so a relative name must not reach them.
        const QString input = QFileInfo(given).absoluteFilePath();
        const InputKind kind = kindOf(input, s.options);
        if (kind != InputKind::Message) {
            s.openMailbox(input, kind);
            continue;
        }
        // A single message is sharded by its path as given. The check comes after the kind is
        // known, so a mailbox is sharded message by message instead.
        if (!s.mine(given))
            continue;
        const QFileInfo info(input);
        e = BatchEntry();
        e.input = input;
        // The output is set before the checks, so failed entries carry it too.
        e.output = CommandLineOutputPath(e.input, s.folder, s.extension);
        e.fileFormat = s.fileFormat;
        e.page = s.options.page;
        if (info.isDir()) {
            e.decision = BatchEntry::Decision::Fail;
            e.reason = QStringLiteral("is a folder, not a message file");
        } else if (!info.exists() && !info.isSymLink()) {
            e.decision = BatchEntry::Decision::Fail;
            // Bytes of a name that are not UTF-8 reach the program as U+FFFD, so
            // the file cannot be found under the name it was given by.
            e.reason = given.contains(QChar::ReplacementCharacter)
                           ? QStringLiteral("cannot be opened: its name is not valid UTF-8; rename the file to convert it")
                           : QStringLiteral("no such file");
        } else if (s.claim(e, e.output, e.input)) {
            s.skipIfDone(e, info.lastModified());
        }
        return true;
    }
}

// Every entry is kept in memory, the messages of large mailboxes included.
QList<BatchEntry> PlanBatch(const QStringList& inputs, const BatchOptions& options)
{
    BatchPlanner planner(inputs, options);
    QList<BatchEntry> entries;
    BatchEntry e;
    while (planner.next(e))
        entries << e;
    return entries;
}

// Runs the same plan without keeping it, so failed and skipped entries count too. stop is checked
// before each entry, and a stopped count is partial.
qsizetype CountBatch(const QStringList& inputs, const BatchOptions& options, const std::atomic<bool>* stop)
{
    BatchPlanner planner(inputs, options);
    qsizetype count = 0;
    BatchEntry e;
    while (!(stop && *stop) && planner.next(e))
        ++count;
    return count;
}

} // namespace qm
