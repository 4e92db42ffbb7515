#include "Mailbox.h"

#include "reader/GMimeSupport.h"
#include "reader/MessageRepair.h"

#include "support/Failure.h"
#include "support/FileDescriptor.h"
#include "support/FileUtils.h"
#include "support/NameOrder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace qm::engine {

using namespace reader;

namespace {

MailboxMessage summaryOf(GMimeMessage* message)
{
    MailboxMessage m;
    if (!message)
        return m;
    m.subject = headerText(GMIME_OBJECT(message), "Subject");
    if (const char* id = g_mime_message_get_message_id(message))
        m.messageId = QString::fromUtf8(id);
    return m;
}

// Subject and Message-ID from a message's header lines.
MailboxMessage summaryOfHeader(const QByteArray& header)
{
    const QByteArray bytes = header + "\n";
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    return summaryOf(message.get());
}

// "From sender Mon Jan  1 10:00:00 2024" and looser forms.
const QRegularExpression& envelopeForm()
{
    static const QRegularExpression envelope(QStringLiteral("^From \\S+ +\\S.*\\d"));
    return envelope;
}

// The full envelope form, with a date, needs no header after it (the message
// itself may be broken).
const QRegularExpression& fullEnvelopeForm()
{
    static const QRegularExpression fullEnvelope(QStringLiteral(
        "^From \\S+ +(Mon|Tue|Wed|Thu|Fri|Sat|Sun) +(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +\\d{1,2} +"
        "\\d{1,2}:\\d{2}(:\\d{2})? .*\\d{4}"));
    return fullEnvelope;
}

bool isEmptyLine(const QByteArray& line) { return line == "\n" || line == "\r\n"; }

} // namespace

bool LooksLikeMbox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.readLine(1024);
    return envelopeForm().match(QString::fromLatin1(first)).hasMatch();
}

bool IsMaildir(const QString& folder)
{
    return FolderExists(folder + QStringLiteral("/cur")) && FolderExists(folder + QStringLiteral("/new"));
}

QList<MaildirFile> MaildirMessages(const QString& folder)
{
    QList<MaildirFile> files;
    for (const char* sub : {"cur", "new"}) {
        const QByteArray dir = QFile::encodeName(folder) + '/' + sub;
        DIR* d = ::opendir(dir.constData());
        if (!d)
            continue;
        QList<MaildirFile> here;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') // ".", ".." and hidden files are no messages
                continue;
            MaildirFile file;
            file.native = dir + '/' + e->d_name;
            file.path = QFile::decodeName(file.native);
            struct stat st;
            if (::lstat(file.native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
                continue;
            if (S_ISLNK(st.st_mode))
                file.refusal = QStringLiteral("is a symbolic link; links in a mailbox are not followed");
            else if (!S_ISREG(st.st_mode))
                file.refusal = QStringLiteral("is not a regular file");
            here << file;
        }
        ::closedir(d);
        std::sort(here.begin(), here.end(), [](const MaildirFile& a, const MaildirFile& b) {
            return NameBefore(a.path, b.path) || (a.path == b.path && a.native < b.native);
        });
        files += here;
    }
    return files;
}

// The file is read a line at a time and split by its "From " lines here:
// GMime's mbox reading stops for good at the first message it cannot parse,
// and one bad message must not cost the rest of the mailbox. A "From " line
// separates messages when an empty line (or the start of the file) comes
// before it, it has the envelope form, and a header field follows it (or the
// envelope has its full form with a date); an unescaped "From " in a body
// rarely has all that.
struct MboxScanner::State {
    QFile file;
    MailboxMessage current;
    bool inMessage = false;
    int position = 0;
    QByteArray header; // the current message's header, for its subject
    bool inHeader = false;
    bool previousEmpty = true;
    QByteArray candidate; // a "From " line waiting for the line after it
    qint64 candidateAt = -1;
    bool candidateFull = false;
    bool ended = false;

    // Ends the current message at `end` into `out`; false when there is none.
    bool finish(qint64 end, MailboxMessage& out)
    {
        if (!inMessage)
            return false;
        const MailboxMessage summary = summaryOfHeader(header);
        out = current;
        out.subject = summary.subject;
        out.messageId = summary.messageId;
        out.end = end;
        inMessage = false;
        return true;
    }
    void start(qint64 begin)
    {
        current = MailboxMessage();
        current.position = ++position;
        current.begin = begin;
        header.clear();
        inHeader = true;
        inMessage = true;
    }
    void takeLine(const QByteArray& line)
    {
        if (!inHeader)
            return;
        if (isEmptyLine(line) || header.size() > 1024 * 1024)
            inHeader = false;
        else
            header += line;
    }
};

MboxScanner::MboxScanner(const QString& path) : state_(std::make_unique<State>())
{
    ensureGMime();
    state_->file.setFileName(path);
    if (!state_->file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess, path);
}

MboxScanner::~MboxScanner() = default;

bool MboxScanner::next(MailboxMessage& message)
{
    State& s = *state_;
    while (!s.ended && !s.file.atEnd()) {
        const qint64 at = s.file.pos();
        const QByteArray line = s.file.readLine();
        if (line.isEmpty())
            break;
        bool done = false;
        if (s.candidateAt >= 0) {
            // The "From " line before: a separator when a header field follows.
            if (s.candidateFull || isHeaderFieldLine(line) || !s.inMessage) {
                done = s.finish(s.candidateAt, message);
                s.start(at);
            } else {
                s.takeLine(s.candidate);
            }
            s.candidateAt = -1;
        }
        if (s.previousEmpty && line.startsWith("From ") && envelopeForm().match(QString::fromLatin1(line)).hasMatch()) {
            s.candidate = line;
            s.candidateAt = at;
            s.candidateFull = fullEnvelopeForm().match(QString::fromLatin1(line)).hasMatch();
            s.previousEmpty = false;
        } else {
            if (!s.inMessage) // text before the first "From " line: a message of its own
                s.start(at);
            s.takeLine(line);
            s.previousEmpty = isEmptyLine(line);
        }
        if (done)
            return true;
    }
    if (s.ended)
        return false;
    s.ended = true;
    const qint64 size = s.file.size();
    if (s.candidateAt >= 0) { // a "From " line at the very end: an empty message
        MailboxMessage last;
        const bool had = s.finish(s.candidateAt, last);
        s.start(size);
        if (had) {
            // Two to hand on: this one now, the empty one on the next call.
            message = last;
            s.ended = false;
            s.candidateAt = -1;
            return true;
        }
    }
    return s.finish(size, message);
}

void ScanMbox(const QString& path, const std::function<void(const MailboxMessage&)>& each)
{
    MboxScanner scanner(path);
    MailboxMessage message;
    while (scanner.next(message))
        each(message);
}

QByteArray ReadMboxMessage(const QString& path, qint64 begin, qint64 end)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
        raise(err::PathFileAccess, path);
    const QByteArray raw = file.read(std::max<qint64>(0, end - begin));
    QByteArray out;
    out.reserve(raw.size());
    qsizetype lineStart = 0;
    while (lineStart < raw.size()) {
        qsizetype nl = raw.indexOf('\n', lineStart);
        const qsizetype lineEnd = nl < 0 ? raw.size() : nl + 1;
        QByteArrayView line(raw.constData() + lineStart, lineEnd - lineStart);
        qsizetype quotes = 0;
        while (quotes < line.size() && line[quotes] == '>')
            ++quotes;
        if (quotes > 0 && line.sliced(quotes).startsWith("From "))
            line = line.sliced(1);
        out.append(line);
        lineStart = lineEnd;
    }
    return out;
}

MailboxMessage MessageSummary(const QByteArray& nativePath)
{
    ensureGMime();
    FileDescriptor fd = FileDescriptor::open(nativePath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd.valid())
        return {};
    GRef<GMimeStream> stream(g_mime_stream_fs_new(fd.release()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    return summaryOf(message.get());
}

QByteArray ReadMessageFile(const QByteArray& nativePath)
{
    const FileDescriptor fd = FileDescriptor::open(nativePath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat st;
    QByteArray bytes;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        raiseErrno(errno, QFile::decodeName(nativePath));
    if (!S_ISREG(st.st_mode))
        raise(err::PathFileAccess, QFile::decodeName(nativePath));
    if (!ReadAllBytes(fd.get(), bytes))
        raiseErrno(errno, QFile::decodeName(nativePath));
    return bytes;
}

} // namespace qm::engine
