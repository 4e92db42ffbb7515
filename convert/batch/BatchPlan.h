#pragma once
// Which inputs a quillmere-convert batch takes and where each result goes: the
// files and mailboxes named, a folder tree (by the same rules as the window's
// "Add All EML File(s) In Folder"), a list of paths; one shard of them; and no
// two inputs writing one result. Inputs are read and named as the window reads
// and names them (engine/input/Inputs.h, OutputNaming.h).

#include "BatchOptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <memory>

namespace qm {

struct BatchEntry {
    QString input;    // the message file, or the mailbox it is in
    QString output;
    // A message of a mailbox: its place in it (from 1), its Message-ID, and for
    // an mbox where its bytes are.
    int position = 0;
    QString messageId;
    qint64 mboxBegin = -1; // -1: not a message of an mbox
    qint64 mboxEnd = -1;
    // A message of an Outlook archive: its identifier there, and its folder.
    quint32 archiveItem = 0;
    QString archiveFolder;
    // A message file whose name the locale cannot show (bytes that are not
    // UTF-8): its path byte for byte, read from there; `input` shows the name.
    QByteArray nativeInput;
    QString kind; // the input's kind ("outlook": made into MIME when copied); empty for a mailbox's message
    QString format = QStringLiteral("rtf"); // the output format's name (--format)
    QString page;          // the paper (--page): "a4", "letter", or empty for the locale's
    QString attachments = QStringLiteral("list"); // --attachments
    // A combined document (--combine): the mailbox `input` (its kind in
    // `kind`), or the message files `members`; its stamps and what the run
    // has shown so far (--dedupe: a message's key and where it is shown).
    bool combine = false;
    QStringList members;
    QString stampPrefix;
    qint64 stampStart = 1;
    bool dedupe = false;
    QJsonObject shown;
    bool loadFile = false; // the rows of the load file are wanted
    enum class Decision { Convert, Skip, Fail } decision = Decision::Convert;
    QString reason; // why it is failed or skipped
};

// The inputs in order: the files named, then the folder tree's files, then the
// listed paths. An unreadable --files-from or a missing --recursive folder is a
// usage error (false, with the reason).
bool GatherInputs(const BatchOptions& options, QStringList& inputs, QString& error);

// Why a file that the converter writes besides its results (the report) must
// not be at `path`: it is one of the inputs (the same file, also through a link,
// a Maildir's message or the --files-from list), one of the results of the
// batch, or an existing file that is no report of an earlier run. Empty when
// the path is free. Checked before anything is written.
QString SideFileClash(const QString& path, const QStringList& inputs, const BatchOptions& options);

// One entry per input, in order, an entry at a time as the batch asks for them
// (an mbox file or a Maildir folder gives one per message, read as needed, so a
// mailbox of any size costs no more than one message): its output path, and
// whether it is converted. With a shard, only the entries of that shard. An
// entry whose output an earlier one writes fails (the earlier result stays);
// with skipExisting, one whose result exists and is newer than its input is
// skipped. A folder that is no Maildir, a missing file and a file that is no
// message fail in plain words.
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

// --list: the plan's entries as JSON lines (input, position and Message-ID of a
// mailbox's message, output, what will be done and why), converting nothing.
void PrintWorkItems(BatchPlanner& plan, QTextStream& out);

// How many entries the plan has, counted without parsing a single message (a
// mailbox by its envelope lines or its files). Gives up, with what it has, when
// `stop` is set.
qsizetype CountBatch(const QStringList& inputs, const BatchOptions& options, const std::atomic<bool>* stop = nullptr);

} // namespace qm
