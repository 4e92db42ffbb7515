#pragma once
// The kinds of input the engine reads: a message file, an mbox file, a Maildir
// folder, an Outlook message file, an Outlook archive. Each is a file pair of its own that registers here (Inputs.cpp) its
// name, its extensions, how it recognises an input, and an open that yields
// one message at a time. One detection serves the window and the command line,
// so both read and name every input the same way.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm::engine {

// One message of an input.
struct InputMessage {
    int position = 0;    // its place in a mailbox, from 1; 0 for a message file
    QString subject;     // decoded; read for a mailbox's messages only
    QString messageId;
    // A message that is a file of its own (a message file, a Maildir's
    // message): its path as shown, and byte for byte (a name need not be UTF-8).
    QString path;
    QByteArray native;
    // A message of an mbox: where its bytes are in the mbox.
    qint64 begin = -1;
    qint64 end = -1;
    QDateTime modified;  // when its file changed (a Maildir's message), else invalid
    // A message of an Outlook archive: its folder's names from the top, its
    // identifier in the archive, and its place in the walk of the archive
    // (which a walk can go on after).
    QStringList folder;
    quint32 item = 0;
    QString place;
    QString refusal;     // why it is not read (a link in a Maildir): empty when it is
};

// The messages of an input, one at a time.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    // The next message; false at the end.
    virtual bool next(InputMessage& message) = 0;
};

struct InputKind {
    QString id;             // "message", "mbox", "maildir", "outlook", "pst"
    QStringList extensions; // names that make a file this kind without looking inside
    bool mailbox;           // a mailbox gives one document per message
    // Whether the input is of this kind: a folder by its shape, a file by its
    // first bytes (`head`, up to 4 KiB) and, where it needs to, by more of it.
    bool (*claims)(const QString& path, const QByteArray& head);
    // Its messages. With summaries, each message's subject and Message-ID are
    // read too (what naming a mailbox's documents needs); without, only where
    // the messages are, which costs no parsing. Raises qm::Failure when the
    // input cannot be read.
    std::unique_ptr<MessageSource> (*open)(const QString& path, bool summaries);
    // For a kind whose files are no MIME message (an Outlook message): writes
    // the file's message as MIME to `fd`, the temporary copy that the
    // preparation reads and the engine opens in the file's place. Null when
    // the file is copied as it is. Raises qm::Failure with the reason.
    void (*writeMime)(const QString& path, int fd) = nullptr;
};

// Every kind, in the order they are asked.
const QList<InputKind>& InputKinds();
// The kind of that id, or null.
const InputKind* InputKindNamed(QStringView id);

// What an input is: its kind, or why no kind takes it ("not an e-mail message:
// a PDF document"). With forceMbox, every file is an mbox.
struct Detection {
    const InputKind* kind = nullptr;
    QString refusal;
    bool isMailbox() const { return kind && kind->mailbox; }
};
Detection DetectInput(const QString& path, bool forceMbox = false);

// The bytes of a message as a message file holds them. Raises qm::Failure when
// they cannot be read.
QByteArray ReadInputMessage(const QString& input, const InputMessage& message);

} // namespace qm::engine
