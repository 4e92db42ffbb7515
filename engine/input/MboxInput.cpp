#include "MboxInput.h"

#include "reader/GMimeSupport.h"
#include "reader/MessageRepair.h"

#include "support/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qm::engine {

using namespace reader;

namespace {

InputMessage summaryOf(GMimeMessage* message)
{
    InputMessage m;
    if (!message)
        return m;
    m.subject = headerText(GMIME_OBJECT(message), "Subject");
    if (const char* id = g_mime_message_get_message_id(message))
        m.messageId = QString::fromUtf8(id);
    return m;
}

// Subject and Message-ID from a message's header lines.
InputMessage summaryOfHeader(const QByteArray& header)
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
            const InputMessage summary = summaryOfHeader(header);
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
