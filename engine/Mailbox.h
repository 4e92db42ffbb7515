#pragma once
// Mailboxes: an mbox file (messages one after another, each after a "From "
// line) and a Maildir folder (one file a message in cur/ and new/). An mbox is
// read as a stream, one message in memory at a time, so a mailbox of any size
// can be converted.

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm::engine {

struct MailboxMessage {
    int position = 0;    // 1 for the first message
    qint64 begin = 0;    // where the message's header starts (after its "From " line)
    qint64 end = 0;      // where the next "From " line starts, or the end of the file
    QString subject;     // decoded
    QString messageId;
};

// True when the file begins like an mbox: a first line "From " followed by the
// envelope sender and a date.
bool LooksLikeMbox(const QString& path);

// True when the folder is a Maildir: it holds the folders cur and new.
bool IsMaildir(const QString& folder);

// One file of a Maildir.
struct MaildirFile {
    QString path;      // as shown and reported; bytes of the name that are not
                       // UTF-8 show as U+FFFD
    QByteArray native; // the path as the file system has it, byte for byte
    QString refusal;   // why it is not read as a message (a link); empty if it is one
};

// The files of a Maildir, those of cur then those of new, each sorted by name.
// A symbolic link is listed with its refusal and never followed: a Maildir that
// came out of an archive must not pull in files from elsewhere.
QList<MaildirFile> MaildirMessages(const QString& folder);

// The messages of an mbox one after another, read as a stream: the scanner
// holds one message's header at a time. Raises a failure when the file cannot
// be opened.
class MboxScanner {
public:
    explicit MboxScanner(const QString& path);
    ~MboxScanner();
    MboxScanner(const MboxScanner&) = delete;
    MboxScanner& operator=(const MboxScanner&) = delete;

    // The next message; false at the end.
    bool next(MailboxMessage& message);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Calls `each` for every message of the mbox, in order. A message that cannot be
// parsed still gets its place, with no subject. Raises a failure when the file
// cannot be read at all.
void ScanMbox(const QString& path, const std::function<void(const MailboxMessage&)>& each);

// One message of an mbox as a message file holds it: the lines an mbox writer
// escaped (">From ", ">>From ", ...) lose one ">". Raises a failure when the
// file cannot be read.
QByteArray ReadMboxMessage(const QString& path, qint64 begin, qint64 end);

// Subject and Message-ID of a message file given by its native path (position,
// begin and end stay 0); empty when it cannot be read. Never follows a link.
MailboxMessage MessageSummary(const QByteArray& nativePath);

// The bytes of a message file given by its native path, never through a link.
// Raises a failure when it cannot be read.
QByteArray ReadMessageFile(const QByteArray& nativePath);

} // namespace qm::engine
