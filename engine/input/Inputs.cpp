/*
 * Keeps the table of input kinds and decides which kind a path is. DetectInput checks a folder
 * only against Maildir. For a file it tries, in order, a forced mbox, a mailbox extension, the
 * first 4096 bytes offered to each mailbox kind, and then those bytes offered to each kind that
 * converts to MIME. Failing all of these it falls back to a plain message file, unless NotAMessage
 * refuses the bytes. ReadInputMessage later fetches one message's bytes through whichever locator
 * fields its source filled in.
 */
#include "Inputs.h"

#include "MaildirInput.h"
#include "MboxInput.h"
#include "MessageFileInput.h"
#include "outlook/OutlookInput.h"
#include "pst/PstInput.h"

#include "support/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace qm::engine {

namespace {

bool claimsMaildir(const QString& path, const QByteArray&) { return IsMaildir(path); }

bool claimsMessageFile(const QString&, const QByteArray& head) { return NotAMessage(head).isEmpty(); }

std::unique_ptr<MessageSource> openMbox(const QString& path, bool summaries)
{
    return std::make_unique<MboxScanner>(path, summaries);
}

// The first bytes of a file, without blocking on a pipe or following nothing
// stranger than the user's own link; empty when it cannot be read.
QByteArray headOf(const QString& path)
{
    // O_NONBLOCK keeps the open and the read from waiting on a FIFO, and O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    const FileDescriptor fd = FileDescriptor::open(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    QByteArray head(4096, Qt::Uninitialized);
    const ssize_t got = fd.valid() ? ::read(fd.get(), head.data(), size_t(head.size())) : -1;
    // A failed open or read, or an empty file, gives an empty head rather than an error, and
    // detection goes on with that.
    head.truncate(got > 0 ? qsizetype(got) : 0);
    return head;
}

} // namespace

const QList<InputKind>& InputKinds()
{
    // DetectInput walks this list in order, so among the mailbox kinds maildir, mbox and pst are
    // asked in that order. Outlook is the only kind here with a writeMime converter.
    static const QList<InputKind> kinds{
        {QStringLiteral("maildir"), {}, true, &claimsMaildir, &OpenMaildir},
        {QStringLiteral("mbox"), {QStringLiteral("mbox")}, true, &LooksLikeMbox, &openMbox},
        {QStringLiteral("pst"), {QStringLiteral("pst"), QStringLiteral("ost")}, true, &ClaimsPst, &OpenPst},
        {QStringLiteral("outlook"), {QStringLiteral("msg")}, false, &ClaimsOutlookMessage, &OpenOutlookMessage,
         &WriteOutlookMessageAsMime},
        {QStringLiteral("message"), {QStringLiteral("eml")}, false, &claimsMessageFile, &OpenMessageFile},
    };
    return kinds;
}

const InputKind* InputKindNamed(QStringView id)
{
    for (const InputKind& kind : InputKinds())
        if (kind.id == id)
            return &kind;
    return nullptr;
}

Detection DetectInput(const QString& path, bool forceMbox)
{
    const QFileInfo info(path);
    const QList<InputKind>& kinds = InputKinds();
    if (info.isDir()) {
        const InputKind* maildir = InputKindNamed(u"maildir");
        // The maildir entry is in the table, so this lookup is not null.
        if (maildir->claims(path, {}))
            return {maildir, {}};
        return {nullptr, QStringLiteral("is a folder, not a message file or a Maildir")};
    }
    if (forceMbox)
        return {InputKindNamed(u"mbox"), {}};
    // A name can say what a file is (Inbox.mbox); otherwise its bytes do.
    const QString suffix = info.suffix();
    // Matching by suffix comes before any read, so a file named .mbox or .pst is taken without its
    // bytes being checked. Only mailbox kinds match by name, so .msg and .eml files still go
    // through the byte checks.
    for (const InputKind& kind : kinds)
        if (kind.mailbox && kind.extensions.contains(suffix, Qt::CaseInsensitive))
            return {&kind, {}};
    const QByteArray head = headOf(path);
    for (const InputKind& kind : kinds)
        if (kind.mailbox && kind.claims(path, head))
            return {&kind, {}};
    // A message in a format of its own is known by its bytes, whatever its name.
    for (const InputKind& kind : kinds)
        if (kind.writeMime && kind.claims(path, head))
            return {&kind, {}};
    // An empty refusal means the head passes as a message file.
    if (const QString refusal = NotAMessage(head); !refusal.isEmpty())
        return {nullptr, refusal};
    return {InputKindNamed(u"message"), {}};
}

QByteArray ReadInputMessage(const QString& input, const InputMessage& message)
{
    // The locator fields are tried in this order: an mbox offset (begin ≥ 0), then a nonzero
    // archive item, then the message's own file. A message with no native name is read from the
    // input path itself.
    if (message.begin >= 0)
        return ReadMboxMessage(input, message.begin, message.end);
    if (message.item != 0)
        return ReadPstItemAsMime(input, message.item);
    return ReadMessageFile(message.native.isEmpty() ? QFile::encodeName(input) : message.native);
}

} // namespace qm::engine
