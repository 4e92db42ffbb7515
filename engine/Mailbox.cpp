#include "Mailbox.h"

#include "reader/GMimeSupport.h"

#include "support/Failure.h"
#include "support/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm::engine {

using namespace reader;

namespace {

// A GMime stream over the file, which it closes.
GRef<GMimeStream> fileStream(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raiseErrno(errno, path);
    return GRef<GMimeStream>(g_mime_stream_fs_new(fd));
}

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

// Where the line that starts at `offset` ends, its line break included.
qint64 afterLine(QFile& file, qint64 offset)
{
    if (!file.seek(offset))
        return offset;
    const QByteArray line = file.readLine(64 * 1024);
    return offset + line.size();
}

} // namespace

bool LooksLikeMbox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.readLine(1024);
    // "From sender@example.org Mon Jan  1 10:00:00 2024": the sender, then a date.
    static const QRegularExpression envelope(QStringLiteral("^From \\S+ +\\S.*\\d"));
    return envelope.match(QString::fromLatin1(first)).hasMatch();
}

bool IsMaildir(const QString& folder)
{
    return FolderExists(folder + QStringLiteral("/cur")) && FolderExists(folder + QStringLiteral("/new"));
}

QStringList MaildirMessages(const QString& folder)
{
    QStringList files;
    for (const char* sub : {"cur", "new"}) {
        const QString dir = folder + QLatin1Char('/') + QLatin1String(sub);
        for (const QString& name : ListFiles(dir, QStringLiteral("*.*")))
            if (!name.startsWith(QLatin1Char('.')))
                files << dir + QLatin1Char('/') + name;
    }
    return files;
}

void ScanMbox(const QString& path, const std::function<void(const MailboxMessage&)>& each)
{
    ensureGMime();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess, path);
    GRef<GMimeStream> stream = fileStream(path);
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);
    g_mime_parser_set_respect_content_length(parser.get(), TRUE);

    // A message is handed on when the next one's "From " line is known, which
    // is where it ends.
    MailboxMessage pending;
    bool havePending = false;
    int position = 0;
    while (!g_mime_parser_eos(parser.get())) {
        GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
        const qint64 marker = g_mime_parser_get_mbox_marker_offset(parser.get());
        if (!message && (marker < 0 || (havePending && marker <= pending.begin)))
            break; // nothing more can be read
        if (havePending) {
            pending.end = marker;
            each(pending);
        }
        pending = summaryOf(message.get());
        pending.position = ++position;
        pending.begin = afterLine(file, marker);
        havePending = true;
        if (!message)
            break;
    }
    if (havePending) {
        pending.end = file.size();
        each(pending);
    }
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

MailboxMessage MessageSummary(const QString& path)
{
    ensureGMime();
    GRef<GMimeStream> stream = fileStream(path);
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    return summaryOf(message.get());
}

} // namespace qm::engine
