/*
 * Runs the document engine in a child process and talks to it one JSON line at a time.
 * EngineProcessBackend starts the child on the first open, writes an "open" request with the page
 * setup, and hands back a ProcessDocument whose "save" request goes through the same process. Each
 * request waits for exactly one reply line; a reply carrying "number" is raised as a Failure. A
 * document is bound to the process generation it was opened in and to one deadline that covers
 * both opening and saving. RunEngineProcess is the child side, answering each request line until
 * its input ends.
 */
#include "EngineProcess.h"

#include "engine/input/HeaderBlockMarker.h"

#include "MessageTimeLimit.h"
#include "StopSignals.h"

#include "engine/input/OpenDocument.h"
#include "engine/output/Outputs.h"
#include "support/Failure.h"
#include "support/LibraryMessages.h"
#include "support/RemoveIfKilled.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>
#include <unistd.h>

namespace qm {

namespace {

// Compact JSON escapes any newline inside strings, so every message is exactly one line and the
// reader can split at '\n'.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// Text that is not a JSON object becomes an empty object: request() then takes it as success, and
// the child answers it with "{}".
QJsonObject parsed(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? document.object() : QJsonObject();
}

QByteArray failureLine(const Failure& failure)
{
    return line({{QStringLiteral("number"), failure.number}, {QStringLiteral("description"), failure.description}});
}

// Keeps the deadline and generation taken at open, so saving shares the opening's time budget and
// is refused once a later process has replaced this one.
class ProcessDocument final : public automation::OpenedDocument {
public:
    ProcessDocument(EngineProcessBackend& backend, qint64 deadline, quint64 generation)
        : backend_(backend), deadline_(deadline), generation_(generation)
    {
    }
    void saveAs(const QString& path, const engine::OutputFormat& format) override
    {
        backend_.request(line({{QStringLiteral("save"), path}, {QStringLiteral("format"), format.fileFormat}}),
                         deadline_, generation_);
    }

private:
    EngineProcessBackend& backend_;
    qint64 deadline_;
    quint64 generation_;
};

} // namespace

EngineProcessBackend::EngineProcessBackend(QString program, QStringList arguments, int timeoutSeconds)
    : program_(std::move(program)), arguments_(std::move(arguments)), timeoutSeconds_(timeoutSeconds)
{
}

// Closing the child's input makes its readLine return empty, so it leaves its loop and exits;
// after 5 seconds it is stopped.
EngineProcessBackend::~EngineProcessBackend()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel(); // it ends at the end of its input
        if (!process_->waitForFinished(5000))
            stop();
    }
}

// For example, a 90-second limit gives now + 90000 ms; a limit of 0 or below gives 0, which
// request() reads as no limit.
qint64 EngineProcessBackend::deadlineFromNow() const
{
    return timeoutSeconds_ > 0 ? QDateTime::currentMSecsSinceEpoch() + qint64(timeoutSeconds_) * 1000 : 0;
}

// A process that has ended, by crash or stop, is replaced here, so the next message runs in a
// fresh one.
std::unique_ptr<automation::OpenedDocument> EngineProcessBackend::open(const QString& path, const engine::PageSetup& page)
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        start();
    // Taken once here and passed on to the document, so opening and saving together must fit in
    // the limit.
    const qint64 deadline = deadlineFromNow();
    const quint64 generation = generation_;
    const QJsonObject setup{{QStringLiteral("open"), path},
                            {QStringLiteral("width"), page.paperWidth},
                            {QStringLiteral("height"), page.paperHeight},
                            {QStringLiteral("left"), page.marginLeft},
                            {QStringLiteral("right"), page.marginRight},
                            {QStringLiteral("top"), page.marginTop},
                            {QStringLiteral("bottom"), page.marginBottom}};
    request(line(setup), deadline, generation);
    return std::make_unique<ProcessDocument>(*this, deadline, generation);
}

void EngineProcessBackend::start()
{
    process_ = std::make_unique<QProcess>();
    // Only standard output carries replies; the child's error output goes straight to ours.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setChildProcessModifier(&GiveChildProgramStandardError);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_CONVERT_PARENT"), QString::number(QCoreApplication::applicationPid()));
    // The engine must know the header blocks this process's preparation writes.
    environment.insert(QString::fromLatin1(engine::kHeaderBlockSecretVariable),
                       QString::fromLatin1(engine::HeaderBlockSecret()));
    process_->setProcessEnvironment(environment);
    process_->start(program_, arguments_);
    // Bytes left over from the previous process are dropped, and the new generation makes
    // documents from the old process fail with "no longer open".
    buffer_.clear();
    ++generation_;
    if (!process_->waitForStarted(30000))
        raise(Failure{err::CannotCreateObject, QStringLiteral("the document engine cannot be started: %1")
                                                   .arg(process_->errorString())});
}

void EngineProcessBackend::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    // A stopping signal lets it remove a half-written result; one that does
    // not end at once is killed.
    process_->terminate();
    if (!process_->waitForFinished(2000)) {
        process_->kill();
        process_->waitForFinished(-1);
    }
}

// Takes a complete line from buffer_ first, then checks the deadline, then drains output Qt has
// already read, and only then waits on the pipe.
void EngineProcessBackend::request(const QByteArray& text, qint64 deadline, quint64 generation)
{
    if (!process_ || process_->state() == QProcess::NotRunning || generation != generation_)
        raise(Failure{err::PathFileAccess, QStringLiteral("the document is no longer open")});
    process_->write(text);
    for (;;) {
        const qsizetype newline = buffer_.indexOf('\n');
        if (newline >= 0) {
            const QJsonObject reply = parsed(buffer_.left(newline));
            // Only the first line is consumed; any further bytes stay in buffer_ for the next
            // request.
            buffer_.remove(0, newline + 1);
            if (reply.contains(QStringLiteral("number")))
                raise(Failure{reply.value(QStringLiteral("number")).toInt(),
                              reply.value(QStringLiteral("description")).toString()});
            return;
        }
        qint64 wait = -1;
        if (deadline > 0) {
            wait = deadline - QDateTime::currentMSecsSinceEpoch();
            // The hung process is stopped so the next open starts a new one.
            if (wait <= 0) {
                stop();
                raise(Failure{err::PathFileAccess, TookLongerThan(timeoutSeconds_)});
            }
        }
        // What the event loop has already taken from the pipe waits in the
        // process's own buffer: waitForReadyRead would wait past it.
        if (process_->bytesAvailable() > 0) {
            buffer_ += process_->readAllStandardOutput();
            continue;
        }
        // Waits at most 60 s per pass, e.g. 150000 ms left gives 60000, so the loop comes back to
        // recheck the deadline and whether the process still runs.
        if (!process_->waitForReadyRead(int(std::min<qint64>(wait < 0 ? 60000 : wait, 60000)))) {
            if (process_->state() == QProcess::NotRunning) {
                // A reply written just before the process ended is still honoured.
                buffer_ += process_->readAllStandardOutput();
                if (buffer_.contains('\n'))
                    continue;
                raise(Failure{err::PathFileAccess, process_->exitStatus() == QProcess::CrashExit
                                                       ? QStringLiteral("the document engine crashed on this message")
                                                       : QStringLiteral("the document engine stopped on this message")});
            }
            // The wait ran out but the process still runs: the loop checks the deadline again.
            continue;
        }
        buffer_ += process_->readAllStandardOutput();
    }
}

int RunEngineProcess()
{
    // It never outlives the window, and a half-written result goes with it
    // when it is stopped.
    if (!EndWithParent(qEnvironmentVariableIntValue("QUILLMERE_CONVERT_PARENT")))
        return 1;
    RemoveRememberedFilesWhenStopped();
    // A switch for the tests of the time limit: a message whose path contains
    // this text holds the process until it is stopped.
    const QByteArray hangOn = qgetenv("QUILLMERE_CONVERT_HANG_ON");
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    std::optional<engine::EngineDocument> document;
    while (true) {
        // An empty read means the parent closed our input; a blank line would still hold its '\n'.
        const QByteArray text = in.readLine();
        if (text.isEmpty())
            break;
        const QJsonObject request = parsed(text);
        // The default answer "{}" means success, and it is also what a request that is neither
        // open nor save gets.
        QByteArray reply = line({});
        try {
            if (request.contains(QStringLiteral("open"))) {
                // The previous document is dropped before opening, so when this open fails, a
                // later save finds no document and fails with InvalidCall.
                document.reset();
                const QString path = request.value(QStringLiteral("open")).toString();
                while (!hangOn.isEmpty() && path.contains(QString::fromUtf8(hangOn)))
                    ::pause();
                engine::PageSetup page;
                // Width and height become 0 when absent; each margin keeps PageSetup's default
                // when absent.
                page.paperWidth = request.value(QStringLiteral("width")).toInt();
                page.paperHeight = request.value(QStringLiteral("height")).toInt();
                page.marginLeft = request.value(QStringLiteral("left")).toInt(page.marginLeft);
                page.marginRight = request.value(QStringLiteral("right")).toInt(page.marginRight);
                page.marginTop = request.value(QStringLiteral("top")).toInt(page.marginTop);
                page.marginBottom = request.value(QStringLiteral("bottom")).toInt(page.marginBottom);
                document = engine::OpenDocument(path, page);
            } else if (request.contains(QStringLiteral("save"))) {
                // A missing format code is looked up as -1.
                const engine::OutputFormat* format =
                    engine::OutputFormatOfCode(request.value(QStringLiteral("format")).toInt(-1));
                if (!document || !format)
                    raise(err::InvalidCall);
                engine::SaveDocumentAs(*document, request.value(QStringLiteral("save")).toString(), *format,
                                       engine::DefaultWriteOptions(*document));
            }
        } catch (const Failure& failure) {
            reply = failureLine(failure);
        }
        // Flushed at once, since the parent blocks until it sees this reply line.
        out.write(reply);
        out.flush();
    }
    return 0;
}

} // namespace qm
