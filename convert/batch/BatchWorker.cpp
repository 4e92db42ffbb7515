#include "BatchWorker.h"

#include "CollectingMessageBoxes.h"
#include "CombinedConversion.h"
#include "LoadFile.h"
#include "convert/common/EntryConversion.h"
#include "convert/common/StopSignals.h"
#include "WorkerProtocol.h"

#include "engine/input/Inputs.h"
#include "engine/input/MessageFields.h"
#include "engine/input/outlook/OutlookInput.h"
#include "engine/output/Outputs.h"
#include "support/ApplicationError.h"
#include "support/Failure.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"
#include "support/RemoveIfKilled.h"
#include "support/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <unistd.h>

namespace qm {

namespace {

// How many pages a PDF result has: the page objects its writer wrote.
int pdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    int pages = 0;
    for (qsizetype at = 0; (at = bytes.indexOf("/Type /Page", at)) >= 0; at += 11)
        if (at + 11 >= bytes.size() || bytes[at + 11] != 's')
            ++pages;
    return pages;
}

// The load file's row of a message converted into a document of its own.
QJsonObject rowOf(const BatchEntry& entry, const QByteArray& message)
{
    LoadFileRow row;
    row.document = entry.output;
    if (entry.format == u"pdf" || entry.format == u"pdfa") {
        const int pages = pdfPages(entry.output);
        row.first = QStringLiteral("1");
        row.last = QString::number(std::max(1, pages));
    }
    row.folder = entry.archiveFolder;
    row.fields = engine::ReadMessageFields(message);
    row.sha256 = QString::fromLatin1(QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    return RowToJson(row);
}

} // namespace

EntryOutcome ConvertBatchEntry(const BatchEntry& entry, const automation::ClassRegistry& registry,
                               const std::function<void()>& alive)
{
    if (entry.combine) {
        VolumeLimits limits;
        // A switch for the tests of volumes: a document splits past this many pages.
        if (const int pages = qEnvironmentVariableIntValue("QUILLMERE_VOLUME_PAGES"); pages > 0)
            limits.pages = pages;
        return ConvertCombinedEntry(entry, alive, limits);
    }
    QElapsedTimer clock;
    clock.start();
    EntryOutcome outcome;
    const auto fail = [&](int step, const QString& description) {
        outcome.failures << FailureReport{QString::fromUtf16(location::PushButton2_Click), step,
                                          Failure{err::PathFileAccess, description}, QString()};
        outcome.milliseconds = clock.elapsed();
        return outcome;
    };
    const engine::OutputFormat* format = engine::OutputFormatNamed(entry.format);
    if (!format)
        return fail(196, QStringLiteral("no such format: %1").arg(entry.format));
    EntrySource source{entry.input, {}, {}, {}, engine::InputKindNamed(entry.kind)};
    if (entry.position > 0) {
        const QString folder = QFileInfo(entry.output).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(140, QStringLiteral("the folder for the documents cannot be made: %1").arg(folder));
        // A mailbox's message: its copy is named after the mailbox and its place
        // (an archive's item after its identifier: places repeat in its folders).
        source.name = StripExtension(GetFileName(entry.input)) +
                      (entry.archiveItem != 0 ? QStringLiteral("-item%1").arg(entry.archiveItem)
                                              : QStringLiteral("-%1").arg(entry.position, 5, 10, QLatin1Char('0')));
    }
    // A message that is not a file of its own under a name the conversion can
    // use (a message of an mbox, a file whose name is not UTF-8) is converted
    // from its bytes.
    if (entry.mboxBegin >= 0 || !entry.nativeInput.isEmpty() || entry.archiveItem != 0) {
        engine::InputMessage message;
        message.position = entry.position;
        message.begin = entry.mboxBegin;
        message.end = entry.mboxEnd;
        message.native = entry.nativeInput;
        message.item = entry.archiveItem;
        try {
            source.bytes = engine::ReadInputMessage(entry.input, message);
        } catch (const Failure& failure) {
            return fail(142, entry.archiveItem != 0 ? QStringLiteral("item %1 of the archive's folder \"%2\" cannot be read (%3)")
                                                          .arg(entry.position)
                                                          .arg(entry.archiveFolder, failure.description)
                             : entry.mboxBegin >= 0 ? QStringLiteral("message %1 of the mailbox cannot be read (%2)")
                                                        .arg(entry.position)
                                                        .arg(failure.description)
                                                    : failure.description);
        }
    }
    CollectingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    const EntryServices services{registry,           TemporaryFolder(), {}, true, format->fileFormat,
                                 entry.page,         entry.attachments, format->embedsFiles};
    ConvertEntry(run, source, entry.output, services);
    outcome.failures = boxes.failures;
    if (entry.loadFile && outcome.failures.isEmpty()) {
        // The message as given: its bytes, or its file's (an Outlook message's own file).
        QByteArray message = source.bytes.value_or(QByteArray());
        if (!source.bytes) {
            QFile file(entry.nativeInput.isEmpty() ? entry.input : QFile::decodeName(entry.nativeInput));
            if (file.open(QIODevice::ReadOnly))
                message = file.readAll();
        }
        QByteArray fields = message;
        if (source.kind && source.kind->writeMime) // an Outlook message's fields are those of its MIME
            fields = engine::OutlookMessageAsMime(message);
        QJsonObject row = rowOf(entry, fields);
        row.insert(QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex()));
        outcome.rows.append(row);
    }
    outcome.milliseconds = clock.elapsed();
    return outcome;
}

namespace {

// The coordinator's lines, read from the pipe as they come (a QFile on the pipe
// asks the system for its position around every line).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line with its newline (the last one may have none); empty at the
    // end of the input.
    QByteArray next()
    {
        for (;;) {
            const qsizetype newline = buffer_.indexOf('\n', scanned_);
            if (newline >= 0) {
                QByteArray line = buffer_.left(newline + 1);
                buffer_.remove(0, newline + 1);
                scanned_ = 0;
                return line;
            }
            scanned_ = buffer_.size();
            if (ended_) {
                scanned_ = 0;
                return std::exchange(buffer_, QByteArray());
            }
            char chunk[16384];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ended_ = true;
            else
                buffer_.append(chunk, qsizetype(n));
        }
    }

private:
    int fd_;
    QByteArray buffer_;
    qsizetype scanned_ = 0; // no newline before this
    bool ended_ = false;
};

} // namespace

int RunBatchWorker(const automation::ClassRegistry& registry)
{
    // A switch for the tests of crash handling: a worker given an input whose
    // path contains this text (an archive's item: whose result's path does)
    // ends as if it had crashed.
    const QByteArray crashOn = qgetenv("QUILLMERE_CONVERT_CRASH_ON");
    // And one for the tests of stopping: such an input holds the worker until
    // it is told to end.
    const QByteArray hangOn = qgetenv("QUILLMERE_CONVERT_HANG_ON");
    // A worker never outlives its coordinator, and a half-written file of its
    // own goes with it.
    if (!EndWithParent(qEnvironmentVariableIntValue("QUILLMERE_CONVERT_PARENT")))
        return 1;
    RemoveRememberedFilesWhenStopped();
    LineReader in(STDIN_FILENO);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    while (true) {
        const QByteArray line = in.next();
        if (line.isEmpty())
            break;
        int id = -1;
        BatchEntry entry;
        if (!DecodeJob(line, id, entry))
            continue;
        if (!crashOn.isEmpty() && (entry.input.contains(QString::fromUtf8(crashOn)) ||
                                   (entry.archiveItem != 0 && entry.output.contains(QString::fromUtf8(crashOn)))))
            std::abort();
        while (!hangOn.isEmpty() && entry.input.contains(QString::fromUtf8(hangOn)))
            ::pause();
        const EntryOutcome outcome = ConvertBatchEntry(entry, registry, [&] {
            EntryOutcome alive;
            alive.alive = true;
            out.write(EncodeOutcome(id, alive));
            out.flush();
        });
        out.write(EncodeOutcome(id, outcome));
        out.flush();
    }
    return 0;
}

} // namespace qm
