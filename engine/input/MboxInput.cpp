#include "MboxInput.h"

#include "MessageSummary.h"
#include "reader/GMimeSupport.h"
#include "reader/MessageRepair.h"

#include "support/Failure.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>
#include <tuple>

namespace qm::engine {

using namespace reader;

namespace {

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

// The file is read a line at a time and split by its "From " lines here:
// GMime's mbox reading stops for good at the first message it cannot parse,
// and one bad message must not cost the rest of the mailbox. A "From " line
// separates messages when an empty line (or the start of the file) comes
// before it, it has the envelope form, and a header field follows it (or the
// envelope has its full form with a date); an unescaped "From " in a body
// rarely has all that.
struct MboxScanner::State {
    QFile file;
    bool summaries = true;
    InputMessage current;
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
    bool finish(qint64 end, InputMessage& out)
    {
        if (!inMessage)
            return false;
        out = current;
        if (summaries) {
            const InputMessage summary = SummaryOfHeader(header);
            out.subject = summary.subject;
            out.messageId = summary.messageId;
        }
        out.end = end;
        inMessage = false;
        return true;
    }
    void start(qint64 begin)
    {
        current = InputMessage();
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
        if (!summaries || isEmptyLine(line) || header.size() > 1024 * 1024)
            inHeader = false;
        else
            header += line;
    }
};

MboxScanner::MboxScanner(const QString& path, bool summaries) : state_(std::make_unique<State>())
{
    ensureGMime();
    state_->summaries = summaries;
    state_->file.setFileName(path);
    if (!state_->file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess, path);
}

MboxScanner::~MboxScanner() = default;

bool MboxScanner::next(InputMessage& message)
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
        InputMessage last;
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

namespace {

constexpr char kIndexMagic[] = "quillmere mbox index 1";

struct MboxIdentity {
    qint64 size = -1;
    qint64 modifiedNs = -1;
    quint64 inode = 0;
    bool operator==(const MboxIdentity&) const = default;
};

MboxIdentity identityOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

using Offsets = QList<std::pair<qint64, qint64>>;

// The index when it is there and still describes the mbox; empty otherwise.
Offsets readIndex(const QString& indexPath, const MboxIdentity& identity)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    QByteArray magic;
    MboxIdentity stored;
    qint64 count = -1;
    in >> magic >> stored.size >> stored.modifiedNs >> stored.inode >> count;
    // Every count is checked against what the file can hold: a damaged index
    // is made again, never trusted.
    if (in.status() != QDataStream::Ok || magic != kIndexMagic || !(stored == identity) || count < 0 ||
        count > (file.size() / 16))
        return {};
    Offsets offsets;
    offsets.reserve(count);
    qint64 previousEnd = 0;
    for (qint64 i = 0; i < count; ++i) {
        qint64 begin = -1, end = -1;
        in >> begin >> end;
        if (in.status() != QDataStream::Ok || begin < previousEnd || end < begin || end > identity.size)
            return {};
        offsets.append({begin, end});
        previousEnd = end;
    }
    return offsets;
}

void writeIndex(const QString& indexPath, const MboxIdentity& identity, const Offsets& offsets)
{
    QSaveFile file(indexPath); // whole or not at all: shards may read it at any time
    if (!file.open(QIODevice::WriteOnly))
        return; // the index only saves work; without it each shard scans
    QDataStream out(&file);
    out << QByteArray(kIndexMagic) << identity.size << identity.modifiedNs << identity.inode << qint64(offsets.size());
    for (const auto& [begin, end] : offsets)
        out << begin << end;
    file.commit();
}

class IndexedMbox final : public MessageSource {
public:
    IndexedMbox(QString path, Offsets offsets, std::function<bool(int)> wanted)
        : path_(std::move(path)), offsets_(std::move(offsets)), wanted_(std::move(wanted))
    {
    }

    bool next(InputMessage& message) override
    {
        if (next_ >= offsets_.size())
            return false;
        message = InputMessage();
        message.position = int(++next_);
        std::tie(message.begin, message.end) = offsets_[next_ - 1];
        if (wanted_ && wanted_(message.position)) {
            // The header alone: up to the first empty line, at most 1 MiB.
            QFile file(path_);
            QByteArray header;
            if (file.open(QIODevice::ReadOnly) && file.seek(message.begin)) {
                while (header.size() < 1024 * 1024 && file.pos() < message.end) {
                    const QByteArray line = file.readLine(64 * 1024);
                    if (line.isEmpty() || isEmptyLine(line))
                        break;
                    header += line;
                }
            }
            const InputMessage summary = SummaryOfHeader(header);
            message.subject = summary.subject;
            message.messageId = summary.messageId;
        }
        return true;
    }

private:
    QString path_;
    Offsets offsets_;
    std::function<bool(int)> wanted_;
    qsizetype next_ = 0;
};

} // namespace

std::unique_ptr<MessageSource> OpenMboxIndexed(const QString& path, const QString& indexPath,
                                               std::function<bool(int position)> wanted)
{
    const MboxIdentity identity = identityOf(path);
    Offsets offsets = readIndex(indexPath, identity);
    if (offsets.isEmpty()) {
        MboxScanner scanner(path, false);
        InputMessage message;
        while (scanner.next(message))
            offsets.append({message.begin, message.end});
        if (!offsets.isEmpty())
            writeIndex(indexPath, identity, offsets);
    }
    return std::make_unique<IndexedMbox>(path, std::move(offsets), std::move(wanted));
}

bool LooksLikeMbox(const QString& path, const QByteArray& head)
{
    const qsizetype firstLineEnd = head.indexOf('\n');
    const QByteArray first = head.left(firstLineEnd < 0 ? head.size() : firstLineEnd);
    if (!first.startsWith("From ") || !envelopeForm().match(QString::fromLatin1(first)).hasMatch())
        return false;
    // A message saved with its envelope line is one message, not a mailbox.
    try {
        MboxScanner scanner(path, false);
        InputMessage message;
        return scanner.next(message) && scanner.next(message);
    } catch (const Failure&) {
        return false;
    }
}

} // namespace qm::engine
