#pragma once
// Which inputs a quillmere-convert batch takes and where each result goes: the
// files named, a folder tree (by the same rules as the window's "Add All EML
// File(s) In Folder"), a list of paths; one shard of them; and no two inputs
// writing one result.

#include "BatchOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qm {

struct BatchEntry {
    QString input;    // the message file, or the mailbox it is in
    QString output;
    // A message of a mailbox: its place in it (from 1), its Message-ID, and for
    // an mbox where its bytes are.
    int position = 0;
    QString messageId;
    qint64 mboxBegin = -1; // -1: the input itself is the message file
    qint64 mboxEnd = -1;
    // A message file whose name the locale cannot show (bytes that are not
    // UTF-8): its path byte for byte, read from there; `input` shows the name.
    QByteArray nativeInput;
    int fileFormat = 6;    // the FileFormat of SaveAs (--format)
    QString page;          // the paper (--page): "a4", "letter", or empty for the locale's
    enum class Decision { Convert, Skip, Fail } decision = Decision::Convert;
    QString reason; // why it is failed or skipped
};

// The inputs in order: the files named, then the folder tree's files, then the
// listed paths. An unreadable --files-from or a missing --recursive folder is a
// usage error (false, with the reason).
bool GatherInputs(const BatchOptions& options, QStringList& inputs, QString& error);

// A hash of the path as listed, the same on every machine (64-bit FNV-1a of its
// UTF-8 bytes).
std::uint64_t PathHash(const QString& path);

// Whether the path belongs to shard k of n (1 <= k <= n).
bool InShard(const QString& path, int k, int n);

// The output path of an input: its base name with the extension (".rtf"), in
// outputFolder, or in the input's own folder when outputFolder is empty.
QString CommandLineOutputPath(const QString& input, const QString& outputFolder,
                              const QString& extension = QStringLiteral("rtf"));

// The file name of a mailbox's message: its place, zero-padded, and its subject
// made safe for a file name (SafeFileName, at most 80 bytes; "no-subject" when
// nothing is left), with the extension (".rtf").
QString MailboxDocumentName(int position, const QString& subject, const QString& extension = QStringLiteral("rtf"));

// The folder a mailbox's documents go into: named after the mailbox, in
// outputFolder or beside the mailbox.
QString MailboxOutputFolder(const QString& mailbox, const QString& outputFolder);

// Why a file that the converter writes besides its results (the report) must
// not be at `path`: it is one of the inputs (the same file, also through a link,
// a Maildir's message or the --files-from list) or one of the results of the
// batch. Empty when the path is free. Checked before anything is written.
QString SideFileClash(const QString& path, const QStringList& inputs, const BatchOptions& options);

// One entry per input, in order (an mbox file or a Maildir folder gives one per
// message): its output path, and whether it is converted. With a shard, only
// the inputs of that shard: a file by its path as listed, a mailbox's message by
// the mailbox's path and its place. An input whose output an earlier input of
// the batch writes already fails (the earlier result stays); with skipExisting,
// one whose result exists and is newer than the input is skipped. A folder or a
// missing file fails in plain words.
QList<BatchEntry> PlanBatch(const QStringList& inputs, const BatchOptions& options);

// The same plan, an entry at a time as the batch asks for them: a mailbox's
// messages are read as they are needed, so a mailbox of any size costs the
// plan no more than one message.
class BatchPlanner {
public:
    BatchPlanner(const QStringList& inputs, const BatchOptions& options);
    ~BatchPlanner();
    BatchPlanner(const BatchPlanner&) = delete;
    BatchPlanner& operator=(const BatchPlanner&) = delete;

    // The next entry; false at the end.
    bool next(BatchEntry& entry);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How many entries the plan has (one pass over the inputs of its own).
qsizetype CountBatch(const QStringList& inputs, const BatchOptions& options,
                     const std::atomic<bool>* stop = nullptr);

} // namespace qm
