#pragma once
// Outlook archives are read by a library that cannot be held to our own
// readers' bounds on a damaged file, so both front ends read them in a process
// of their own: a crash or a hang there costs the item or folder it was
// reading, never the window or the batch.
//
// The lister walks an archive and tells each item (and, before each step, the
// place it is about to read); when it crashes or stops answering, the item or
// folder at that place fails with the reason and a new lister goes on after
// it. The item reader turns one item after another into MIME for the window
// (quillmere-convert's workers read their items themselves: a worker is a
// process of its own already). Both are the program itself, started with an
// argument that makes it run the child's side here.

#include "engine/input/Inputs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace qm {

inline constexpr char kArchiveListArgument[] = "--list-archive";
inline constexpr char kArchiveItemsArgument[] = "--read-archive-items";

// The lister's side: `arguments` are the archive, "--summaries" to read each
// item's subject and Message-ID, and "--after" with a place to go on after.
// Writes its lines to standard output; returns the exit status.
int RunArchiveLister(const QStringList& arguments);

// The messages of a mailbox: an archive's through a lister process of
// `program` (when it is given), every other kind's in this process. Raises
// qm::Failure when the mailbox cannot be opened. An archive's walk whose
// lister crashes or takes longer than `timeoutSeconds` (0: no limit) for one
// step gives that item or folder as a message with its refusal and goes on.
std::unique_ptr<engine::MessageSource> OpenMailbox(const engine::InputKind& kind, const QString& path, bool summaries,
                                                   const QString& program, int timeoutSeconds);

// How many items an archive's folders hold (a lister process of `program`
// counts them, or this process when it is empty); -1 when that cannot be told.
qint64 CountArchiveItems(const QString& program, const QString& archive, int timeoutSeconds);

// The item reader's side: answers requests on standard input until it ends.
int RunArchiveItemReader();

// The window's reader of archive items: a process of `program` that writes an
// item as MIME, started when first asked and again after it crashed or ran
// out of time.
class ArchiveItemReader {
public:
    ArchiveItemReader(QString program, int timeoutSeconds);
    ~ArchiveItemReader();
    ArchiveItemReader(const ArchiveItemReader&) = delete;
    ArchiveItemReader& operator=(const ArchiveItemReader&) = delete;

    // The item as MIME. Raises qm::Failure with the reason when it cannot be
    // read, the reader crashed on it, or it took too long.
    QByteArray read(const QString& archive, quint32 item);

private:
    void start();
    void stop();

    QString program_;
    int timeoutSeconds_;
    std::unique_ptr<QProcess> process_;
};

} // namespace qm
