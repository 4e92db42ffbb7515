/*
 * Turns an Outlook .msg compound file into a MIME message. ReadMsg parses the file into an
 * OutlookMessage, and WriteMessageMime streams that message through a MimeSink, either into a file
 * descriptor (FileSink) or into memory (ByteSink). Failures while reading get the path added to
 * them. Failures of the descriptor itself pass on unchanged, and FileSink's failed flag tells the
 * two kinds apart. The summary source reads the file once for its subject and Message-ID only.
 */
#include "OutlookInput.h"

#include "MsgReader.h"
#include "OutlookMime.h"

#include "engine/input/SingleMessageSource.h"

#include "support/Failure.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qm::engine {

namespace {

using namespace outlook;

// Keeps the failure's number and puts its description and the path into one message.
[[noreturn]] void unreadable(const Failure& failure, const QString& path)
{
    raise(Failure{failure.number, QStringLiteral("The Outlook message cannot be read (%1): %2").arg(failure.description, path)});
}

class FileSink final : public MimeSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool failed() const { return failed_; }
    void write(const char* data, qsizetype size) override
    {
        // Loops because write may take fewer bytes than offered. EINTR retries the same range, and
        // a write of zero bytes is raised as EIO so the loop cannot spin forever.
        for (qsizetype done = 0; done < size;) {
            const ssize_t n = ::write(fd_, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The flag is set before raising so that WriteOutlookMessageAsMime can tell a sink
                // failure from a failure of the message.
                failed_ = true;
                raiseErrno(n < 0 ? errno : EIO);
            }
            done += n;
        }
    }

private:
    int fd_;
    bool failed_ = false;
};

} // namespace

bool ClaimsOutlookMessage(const QString&, const QByteArray& head)
{
    return head.size() >= 8 && std::memcmp(head.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

std::unique_ptr<MessageSource> OpenOutlookMessage(const QString& path, bool summaries)
{
    return SingleMessageSource(path, summaries, [](InputMessage& message) {
        try {
            const OutlookMessage m = ReadMsg(CompoundFile::open(message.path));
            message.subject = m.properties.string(pid::Subject);
            message.messageId = m.properties.string(pid::InternetMessageId);
        } catch (const Failure&) {
            // Read again when it is converted, and reported then.
        }
    });
}

void WriteOutlookMessageAsMime(const QString& path, int fd)
{
    OutlookMessage message;
    try {
        message = ReadMsg(CompoundFile::open(path));
    } catch (const Failure& failure) {
        unreadable(failure, path);
    }
    // The message is fully read before any byte reaches the descriptor, so a file that cannot be
    // parsed writes nothing.
    FileSink sink(fd);
    try {
        WriteMessageMime(message, sink);
    } catch (const Failure& failure) {
        if (sink.failed())
            throw; // the copy cannot be written: no fault of the message
        unreadable(failure, path); // a value read only now (an attachment's data)
    }
}

// Unlike the path form, failures pass through as raised, without the path wrapping.
QByteArray OutlookMessageAsMime(const QByteArray& msg)
{
    ByteSink sink;
    WriteMessageMime(ReadMsg(CompoundFile::fromBytes(msg)), sink);
    return sink.bytes;
}

} // namespace qm::engine
