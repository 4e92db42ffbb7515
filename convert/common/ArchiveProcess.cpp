/*
 * Reads Outlook archives in child processes of this same program, so a crash or hang on one item
 * costs that item rather than the run. RunArchiveLister is the child that walks an archive and
 * prints one JSON line per event ("reading", "entered", "message", "end" or "failure"), and
 * IsolatedArchive is the parent's MessageSource over those lines, which restarts a dead lister
 * with --after at the place it was reading and reports that place as a refused message.
 * CountArchiveItems runs a lister with --count. RunArchiveItemReader and ArchiveItemReader are a
 * second pair: a long-lived child answers each request line with a size line followed by that many
 * bytes of MIME. nextLine is the wait with a deadline that every parent side uses.
 */
#include "ArchiveProcess.h"

#include "MessageTimeLimit.h"
#include "StopSignals.h"

#include "engine/input/pst/PstInput.h"
#include "support/Failure.h"
#include "support/LibraryMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace qm {

namespace {

// A lister that crashes this often on one archive, or twice at one place,
// gives up on the rest of it.
constexpr int MaxRestarts = 1000;

// One compact object per line, so the reading side can split on '\n'.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

void put(const QJsonObject& object)
{
    const QByteArray text = line(object);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout); // what it was reading is known when it crashes next
}

QJsonObject parsed(const QByteArray& text)
{
    // Anything that is not a JSON object, including the empty text of a dead process, becomes an
    // empty object, which matches none of the keys callers look for.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? document.object() : QJsonObject();
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each child gets this process's pid; RunArchiveLister and RunArchiveItemReader pass it to
    // EndWithParent and return 1 when that fails.
    environment.insert(QStringLiteral("QUILLMERE_CONVERT_PARENT"), QString::number(QCoreApplication::applicationPid()));
    return environment;
}

// Waits for a line of the process until the deadline (0: none); empty when it
// ended or ran out of time (then `timedOut`).
QByteArray nextLine(QProcess& process, QByteArray& buffer, qint64 deadline, bool& timedOut)
{
    timedOut = false;
    for (;;) {
        // Lines already buffered come out one per call before any waiting, so several lines taken
        // in one read are all seen.
        const qsizetype newline = buffer.indexOf('\n');
        if (newline >= 0) {
            QByteArray text = buffer.left(newline);
            buffer.remove(0, newline + 1);
            return text;
        }
        // What the event loop has already taken from the pipe waits in the
        // process's own buffer: waitForReadyRead would wait past it.
        if (process.bytesAvailable() > 0) {
            buffer += process.readAllStandardOutput();
            continue;
        }
        if (process.state() == QProcess::NotRunning) {
            // Drains what the ended process left; a last fragment without '\n' stays in the buffer
            // and the result is empty.
            buffer += process.readAllStandardOutput();
            if (buffer.contains('\n'))
                continue;
            return {};
        }
        // With no deadline it waits in 60-second slices for as long as the process runs; with one
        // 2.5 s away it waits 2500 ms, and on the next pass wait is at most 0 and timedOut is set.
        qint64 wait = 60000;
        if (deadline > 0) {
            wait = deadline - QDateTime::currentMSecsSinceEpoch();
            if (wait <= 0) {
                timedOut = true;
                return {};
            }
        }
        if (process.waitForReadyRead(int(std::min<qint64>(wait, 60000))))
            buffer += process.readAllStandardOutput();
    }
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Killed at once with no grace period, then waited for so that no exited child is left
    // unreaped.
    process.kill();
    process.waitForFinished(-1);
}

engine::InputMessage messageOf(const QJsonObject& o)
{
    engine::InputMessage m;
    m.position = o.value(QStringLiteral("position")).toInt();
    for (const QJsonValue& name : o.value(QStringLiteral("folder")).toArray())
        m.folder << name.toString();
    // The lister widens the item to qint64, and it is narrowed back to quint32 here.
    m.item = quint32(o.value(QStringLiteral("item")).toInteger());
    m.place = o.value(QStringLiteral("place")).toString();
    m.subject = o.value(QStringLiteral("subject")).toString();
    m.messageId = o.value(QStringLiteral("message_id")).toString();
    m.refusal = o.value(QStringLiteral("refusal")).toString();
    return m;
}

// An archive's walk through lister processes, one after another past each
// place a lister could not get past.
class IsolatedArchive final : public engine::MessageSource {
public:
    IsolatedArchive(QString program, QString archive, bool summaries, int timeoutSeconds)
        : program_(std::move(program)), archive_(std::move(archive)), summaries_(summaries), timeoutSeconds_(timeoutSeconds)
    {
        // The first message is read ahead; read returns false with failure_ set only when the
        // lister printed a "failure" line, and construction then raises it. An empty archive
        // raises nothing and simply yields no messages.
        start({});
        // The first answer says whether the archive opens at all.
        hasPending_ = read(pending_);
        if (!hasPending_ && !failure_.isEmpty())
            raise(Failure{err::PathFileAccess, failure_});
    }

    ~IsolatedArchive() override
    {
        // Kills a lister still running, for example when the caller stops asking for messages
        // before the end.
        if (process_)
            stopProcess(*process_);
    }

    bool next(engine::InputMessage& message) override
    {
        // The message read ahead in the constructor goes out first, exactly once.
        if (hasPending_) {
            hasPending_ = false;
            message = pending_;
            return true;
        }
        return read(message);
    }

private:
    QString program_;
    QString archive_;
    bool summaries_;
    int timeoutSeconds_;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QString reading_;        // the place the lister said it was reading last
    // The place the last restart went on after; dying there again means the walk made no progress.
    QString lastFailedPlace_;
    QHash<QString, QStringList> folders_; // folder indices ("2.0") -> names, as the listers entered them
    // Counted over the whole archive, not per place.
    int restarts_ = 0;
    bool ended_ = false;
    QString failure_;        // why the archive cannot be opened
    engine::InputMessage pending_;
    bool hasPending_ = false;

    void start(const QString& after)
    {
        QStringList arguments{QString::fromLatin1(kArchiveListArgument), archive_};
        if (summaries_)
            arguments << QStringLiteral("--summaries");
        if (!after.isEmpty())
            arguments << QStringLiteral("--after") << after;
        process_ = std::make_unique<QProcess>();
        // Only standard output is read here; the lister's standard error is forwarded rather than
        // captured.
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setChildProcessModifier(&GiveChildProgramStandardError);
        process_->setProcessEnvironment(childEnvironment());
        process_->start(program_, arguments);
        // Cleared for each new lister so that a fragment or a place left by the dead one is never
        // taken as the new one's.
        buffer_.clear();
        reading_.clear();
        if (!process_->waitForStarted(30000))
            raise(Failure{err::CannotCreateObject,
                          QStringLiteral("the archive's reader cannot be started: %1").arg(process_->errorString())});
    }

    qint64 deadline() const
    {
        // Recomputed for every line, so the limit bounds the wait between two lines of the lister,
        // not the whole walk: with 30 seconds, each line may take up to 30 s.
        return timeoutSeconds_ > 0 ? QDateTime::currentMSecsSinceEpoch() + qint64(timeoutSeconds_) * 1000 : 0;
    }

    // The next message; false at the end (or when the archive cannot be opened: failure_).
    bool read(engine::InputMessage& message)
    {
        while (!ended_) {
            bool timedOut = false;
            const QByteArray text = nextLine(*process_, buffer_, deadline(), timedOut);
            // Empty text from a lister that is still running and not out of time, such as a blank
            // line, falls through to parsed and matches no key.
            if (text.isEmpty() && (timedOut || process_->state() == QProcess::NotRunning)) {
                if (lostOne(message, timedOut))
                    return true;
                continue;
            }
            const QJsonObject o = parsed(text);
            // The lister writes "reading" before each place it reads, so reading_ names the place
            // in progress if it dies.
            if (o.contains(QStringLiteral("reading"))) {
                reading_ = o.value(QStringLiteral("reading")).toString();
            } else if (o.contains(QStringLiteral("entered"))) {
                QStringList names;
                for (const QJsonValue& name : o.value(QStringLiteral("names")).toArray())
                    names << name.toString();
                // Folder names are kept so that an item that fails later can still be given its
                // folder.
                folders_.insert(o.value(QStringLiteral("entered")).toString(), names);
            } else if (o.contains(QStringLiteral("message"))) {
                message = messageOf(o.value(QStringLiteral("message")).toObject());
                return true;
            } else if (o.contains(QStringLiteral("end"))) {
                ended_ = true;
            } else if (o.contains(QStringLiteral("failure"))) {
                failure_ = o.value(QStringLiteral("failure")).toString();
                ended_ = true;
            }
        }
        if (process_)
            process_->waitForFinished(5000);
        return false;
    }

    // The lister ended without its last line: what it was reading fails, and
    // a new one goes on after it. True when `message` says so.
    bool lostOne(engine::InputMessage& message, bool timedOut)
    {
        // The exit status is read before stopProcess, whose kill would change it.
        const bool crashed = process_->exitStatus() == QProcess::CrashExit || timedOut;
        stopProcess(*process_);
        const QString why = timedOut ? TookLongerThan(timeoutSeconds_)
                            : crashed ? QStringLiteral("the archive's reader crashed")
                                      : QStringLiteral("the archive's reader stopped");
        // Gives up when the lister died before naming any place, when it died on the very place
        // the previous one failed on, or after MaxRestarts restarts.
        if (reading_.isEmpty() || reading_ == lastFailedPlace_ || ++restarts_ > MaxRestarts) {
            // Nothing to go on after: the rest of the archive is lost, and says so.
            ended_ = true;
            message = engine::InputMessage();
            message.place = reading_;
            message.refusal = QStringLiteral("%1; the rest of the archive cannot be read").arg(why);
            return true;
        }
        const QString place = reading_;
        lastFailedPlace_ = place;
        message = engine::InputMessage();
        message.place = place;
        // "2.0/i17": item 18 of the folder 2.0; "2.0/f1": the second folder in it.
        const QString folder = place.section(u'/', 0, 0);
        const QString step = place.section(u'/', 1);
        message.folder = folders_.value(folder);
        if (step.startsWith(u'i')) {
            // Item indices in a place count from 0 and positions from 1: "i17" becomes position
            // 18.
            message.position = step.mid(1).toInt() + 1;
            message.refusal = QStringLiteral("%1 on this item").arg(why);
        } else {
            // "f1" is reported as folder 2.
            message.refusal = QStringLiteral("%1 on folder %2 of this folder; its items are left out").arg(why).arg(step.mid(1).toInt() + 1);
        }
        // The new lister goes on after the failed place; the refusal is returned before anything
        // of the new lister is read.
        start(place);
        return true;
    }
};

} // namespace

int RunArchiveLister(const QStringList& arguments)
{
    if (!EndWithParent(qEnvironmentVariableIntValue("QUILLMERE_CONVERT_PARENT")))
        return 1;
    // A switch for the tests of crash handling: the lister ends as if it had
    // crashed when it is about to read this place.
    const QString crashAt = qEnvironmentVariable("QUILLMERE_ARCHIVE_CRASH_AT");
    // And one for the tests of the time limit: it holds there until it is stopped.
    const QString hangAt = qEnvironmentVariable("QUILLMERE_ARCHIVE_HANG_AT");
    // No archive argument gives status 2; failures that are reported as "failure" lines give 1.
    if (arguments.isEmpty())
        return 2;
    const QString archive = arguments.value(0);
    if (arguments.contains(QStringLiteral("--count"))) {
        try {
            // Count mode prints a single line and ends; CountArchiveItems reads exactly that one
            // line.
            put({{QStringLiteral("count"), engine::CountPstItems(archive)}});
        } catch (const Failure& failure) {
            put({{QStringLiteral("failure"), failure.description}});
            return 1;
        }
        return 0;
    }
    const bool summaries = arguments.contains(QStringLiteral("--summaries"));
    const qsizetype afterAt = arguments.indexOf(QStringLiteral("--after"));
    // "--after" given as the last argument yields an empty place, so the walk starts from the
    // beginning.
    const QString after = afterAt >= 0 ? arguments.value(afterAt + 1) : QString();
    try {
        // The "reading" line is written and flushed before the test switches act, so the parent
        // knows the place when the abort or the hang follows.
        const auto beforeRead = [&](const QString& place) {
            put({{QStringLiteral("reading"), place}});
            if (!crashAt.isEmpty() && place == crashAt)
                std::abort();
            while (!hangAt.isEmpty() && place == hangAt)
                ::pause();
        };
        const auto entered = [&](const QString& indices, const QStringList& names) {
            put({{QStringLiteral("entered"), indices}, {QStringLiteral("names"), QJsonArray::fromStringList(names)}});
        };
        const std::unique_ptr<engine::MessageSource> source = engine::OpenPstWatched(archive, after, summaries, beforeRead, entered);
        engine::InputMessage m;
        while (source->next(m))
            put({{QStringLiteral("message"),
                  QJsonObject{{QStringLiteral("position"), m.position},
                              {QStringLiteral("folder"), QJsonArray::fromStringList(m.folder)},
                              {QStringLiteral("item"), qint64(m.item)},
                              {QStringLiteral("place"), m.place},
                              {QStringLiteral("subject"), m.subject},
                              {QStringLiteral("message_id"), m.messageId},
                              {QStringLiteral("refusal"), m.refusal}}}});
        // A lister that exits without this line is treated as lost by lostOne, even when its exit
        // was normal.
        put({{QStringLiteral("end"), true}});
    } catch (const Failure& failure) {
        put({{QStringLiteral("failure"), failure.description}});
        return 1;
    }
    return 0;
}

qint64 CountArchiveItems(const QString& program, const QString& archive, int timeoutSeconds)
{
    // With no program the count runs in this process, and a Failure gives -1.
    if (program.isEmpty()) {
        try {
            return engine::CountPstItems(archive);
        } catch (const Failure&) {
            return -1;
        }
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier(&GiveChildProgramStandardError);
    process.setProcessEnvironment(childEnvironment());
    process.start(program, {QString::fromLatin1(kArchiveListArgument), archive, QStringLiteral("--count")});
    if (!process.waitForStarted(30000))
        return -1;
    QByteArray buffer;
    bool timedOut = false;
    const qint64 deadline = timeoutSeconds > 0 ? QDateTime::currentMSecsSinceEpoch() + qint64(timeoutSeconds) * 1000 : 0;
    // Only one line is awaited; a lister that dies, hangs past the deadline or answers "failure"
    // leaves no "count", and the result is -1.
    const QJsonObject reply = parsed(nextLine(process, buffer, deadline, timedOut));
    // Killed after its one answer whether or not it has already ended.
    stopProcess(process);
    return reply.value(QStringLiteral("count")).toInteger(-1);
}

std::unique_ptr<engine::MessageSource> OpenMailbox(const engine::InputKind& kind, const QString& path, bool summaries,
                                                   const QString& program, int timeoutSeconds)
{
    // Only the "pst" kind with a program to run is isolated; every other kind, and pst with an
    // empty program, opens in this process.
    if (kind.id == u"pst" && !program.isEmpty())
        return std::make_unique<IsolatedArchive>(program, path, summaries, timeoutSeconds);
    return kind.open(path, summaries);
}

int RunArchiveItemReader()
{
    if (!EndWithParent(qEnvironmentVariableIntValue("QUILLMERE_CONVERT_PARENT")))
        return 1;
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    while (true) {
        // Empty only at the end of input, once the parent has closed the pipe; the reader then
        // returns 0.
        const QByteArray text = in.readLine();
        if (text.isEmpty())
            break;
        const QJsonObject request = parsed(text);
        try {
            const QByteArray mime = engine::ReadPstItemAsMime(request.value(QStringLiteral("archive")).toString(),
                                                              quint32(request.value(QStringLiteral("item")).toInteger()));
            // A size line followed by the raw bytes with no newline after them; the parent reads
            // exactly size bytes.
            out.write(line({{QStringLiteral("size"), qint64(mime.size())}}));
            out.write(mime);
        } catch (const Failure& failure) {
            // A failure reply carries "number" and no "size", and ArchiveItemReader::read raises
            // it as a Failure.
            out.write(line({{QStringLiteral("number"), failure.number}, {QStringLiteral("description"), failure.description}}));
        }
        // Flushed after every answer, since the parent blocks on each item.
        out.flush();
    }
    return 0;
}

ArchiveItemReader::ArchiveItemReader(QString program, int timeoutSeconds)
    : program_(std::move(program)), timeoutSeconds_(timeoutSeconds)
{
}

ArchiveItemReader::~ArchiveItemReader() { stop(); }

void ArchiveItemReader::start()
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setChildProcessModifier(&GiveChildProgramStandardError);
    process_->setProcessEnvironment(childEnvironment());
    process_->start(program_, {QString::fromLatin1(kArchiveItemsArgument)});
    if (!process_->waitForStarted(30000))
        raise(Failure{err::CannotCreateObject,
                      QStringLiteral("the archive's reader cannot be started: %1").arg(process_->errorString())});
}

void ArchiveItemReader::stop()
{
    if (process_)
        stopProcess(*process_);
    process_.reset();
}

QByteArray ArchiveItemReader::read(const QString& archive, quint32 item)
{
    // Started lazily and again after any stop or death, so a crash costs only the item being read.
    if (!process_ || process_->state() == QProcess::NotRunning)
        start();
    process_->write(line({{QStringLiteral("archive"), archive}, {QStringLiteral("item"), qint64(item)}}));
    const qint64 deadline = timeoutSeconds_ > 0 ? QDateTime::currentMSecsSinceEpoch() + qint64(timeoutSeconds_) * 1000 : 0;
    // Bytes that arrive after the header line are the start of the MIME body, so the same buffer
    // carries on into the size loop.
    QByteArray buffer;
    bool timedOut = false;
    const QByteArray head = nextLine(*process_, buffer, deadline, timedOut);
    const QJsonObject reply = parsed(head);
    // An empty head means the child ended or ran out of time; a head that is not a JSON object
    // means it answered something else.
    if (head.isEmpty() || reply.isEmpty()) {
        // Read before stop, whose kill would turn every exit into a crash.
        const bool crashed = !timedOut && process_->exitStatus() == QProcess::CrashExit;
        stop();
        raise(Failure{err::PathFileAccess, timedOut ? TookLongerThan(timeoutSeconds_)
                                           : crashed ? QStringLiteral("the archive's reader crashed on this item")
                                                     : QStringLiteral("the archive's reader stopped on this item")});
    }
    if (reply.contains(QStringLiteral("number")))
        raise(Failure{reply.value(QStringLiteral("number")).toInt(), reply.value(QStringLiteral("description")).toString()});
    // A reply without "size" gives -1, which skips the loop and fails just below.
    const qint64 size = reply.value(QStringLiteral("size")).toInteger(-1);
    // With size 5000 and 3000 bytes already buffered, it waits for 2000 more, polling each second
    // so that the child's death and the deadline are both noticed.
    while (size >= 0 && buffer.size() < size) {
        if (process_->state() == QProcess::NotRunning || (deadline > 0 && QDateTime::currentMSecsSinceEpoch() > deadline)) {
            stop();
            raise(Failure{err::PathFileAccess, QStringLiteral("the archive's reader stopped on this item")});
        }
        if (process_->bytesAvailable() > 0 || process_->waitForReadyRead(1000))
            buffer += process_->readAllStandardOutput();
    }
    // A missing size, or more bytes than the size announced, means the exchange is out of step;
    // the child is stopped so the next read starts fresh.
    if (size < 0 || buffer.size() != size) {
        stop();
        raise(Failure{err::PathFileAccess, QStringLiteral("the archive's reader answered out of turn")});
    }
    return buffer;
}

} // namespace qm
