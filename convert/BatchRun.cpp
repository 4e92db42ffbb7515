#include "BatchRun.h"

#include "CollectingMessageBoxes.h"
#include "EntryConversion.h"

#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "support/TemporaryFolder.h"
#include "engine/Mailbox.h"
#include "engine/PaperChoice.h"
#include "support/Failure.h"
#include "support/RemoveIfKilled.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <unistd.h>

namespace qm {

namespace {

QString reasonOf(const QString& reportText)
{
    // A report's first line is what went wrong; the rest (location, step, whom
    // to write to) is for the window.
    return reportText.section(QStringLiteral("\r\n"), 0, 0).trimmed();
}

QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The engine writes the entry's paper while it lives.
class PaperForEntry {
public:
    explicit PaperForEntry(const QString& page) : before_(engine::CurrentPaperChoice())
    {
        engine::SetPaperChoice(page == u"a4"       ? engine::PaperChoice::A4
                               : page == u"letter" ? engine::PaperChoice::Letter
                                                   : engine::PaperChoice::FromLocale);
    }
    ~PaperForEntry() { engine::SetPaperChoice(before_); }
    PaperForEntry(const PaperForEntry&) = delete;
    PaperForEntry& operator=(const PaperForEntry&) = delete;

private:
    engine::PaperChoice before_;
};

} // namespace

EntryOutcome ConvertBatchEntry(const BatchEntry& entry, const automation::ClassRegistry& registry)
{
    QElapsedTimer clock;
    clock.start();
    EntryOutcome outcome;
    const QString temporaryFolder = TemporaryFolder();
    QString input = entry.input;
    std::unique_ptr<QTemporaryFile> extracted; // an mbox message as a file of its own
    if (entry.position > 0) {
        if (!QDir().mkpath(QFileInfo(entry.output).absolutePath())) {
            outcome.failures << QStringLiteral("%1: the folder cannot be made").arg(QFileInfo(entry.output).absolutePath());
            return outcome;
        }
    }
    // A message that is not a file of its own under a name the conversion can
    // use (a message of an mbox, a file whose name is not UTF-8) is converted
    // from a copy of its bytes.
    if (entry.mboxBegin >= 0 || !entry.nativeInput.isEmpty()) {
        extracted = std::make_unique<QTemporaryFile>(temporaryFolder + QStringLiteral("/message-XXXXXX.eml"));
        try {
            const QByteArray bytes = entry.mboxBegin >= 0
                                         ? engine::ReadMboxMessage(entry.input, entry.mboxBegin, entry.mboxEnd)
                                         : engine::ReadMessageFile(entry.nativeInput);
            if (!extracted->open() || extracted->write(bytes) != bytes.size() || !extracted->flush())
                throw makeFailure(err::PathFileAccess, extracted->fileName());
            extracted->close();
        } catch (const Failure& failure) {
            outcome.failures << (entry.mboxBegin >= 0 ? QStringLiteral("message %1 of the mailbox cannot be read (%2)")
                                                            .arg(entry.position)
                                                            .arg(failure.description)
                                                      : failure.description);
            return outcome;
        }
        input = extracted->fileName();
    }
    CollectingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    const PaperForEntry paper(entry.page);
    ConvertEntry(run, input, entry.output, EntryServices{registry, temporaryFolder, {}, true, entry.fileFormat});
    for (const QString& text : boxes.texts) {
        const QString reason = reasonOf(text);
        if (!outcome.failures.contains(reason))
            outcome.failures << reason;
    }
    outcome.milliseconds = clock.elapsed();
    return outcome;
}

// ---- reporting ----------------------------------------------------------------

namespace {

// How a failure names its input: the file, or the mailbox and the message's place.
QString nameOf(const BatchEntry& entry)
{
    return entry.mboxBegin >= 0 ? QStringLiteral("%1 (message %2)").arg(entry.input).arg(entry.position) : entry.input;
}

} // namespace

BatchReporter::BatchReporter(QTextStream& out, QTextStream& err, QFile* report, const ConsoleSetting& console,
                             std::function<qint64()> total)
    : console_(out, err, console, std::move(total)), report_(report)
{
    clock_.start();
}

void BatchReporter::record(const BatchEntry& entry, const QString& status, const QStringList& failures, qint64 ms)
{
    if (!report_)
        return;
    QJsonObject o{{QStringLiteral("input"), entry.input},
                  {QStringLiteral("output"), entry.output},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("failures"), QJsonArray::fromStringList(failures)},
                  {QStringLiteral("milliseconds"), ms}};
    if (entry.position > 0) { // a mailbox's message
        o.insert(QStringLiteral("position"), entry.position);
        o.insert(QStringLiteral("message_id"), entry.messageId);
    }
    report_->write(jsonLine(o));
    report_->flush(); // a crash leaves whole lines behind
}

void BatchReporter::converted(const BatchEntry& entry, const EntryOutcome& outcome)
{
    if (outcome.failures.isEmpty()) {
        ++converted_;
        console_.result(entry.output);
        record(entry, QStringLiteral("converted"), {}, outcome.milliseconds);
    } else {
        ++failed_;
        console_.failure(nameOf(entry) + QStringLiteral(": ") + outcome.failures.join(QStringLiteral("; ")));
        record(entry, QStringLiteral("failed"), outcome.failures, outcome.milliseconds);
    }
    console_.progress(converted_ + failed_ + skipped_);
}

void BatchReporter::notConverted(const BatchEntry& entry)
{
    if (entry.decision == BatchEntry::Decision::Skip) {
        ++skipped_;
        record(entry, QStringLiteral("skipped"), {}, 0);
    } else {
        ++failed_;
        console_.failure(nameOf(entry) + QStringLiteral(": ") + entry.reason);
        record(entry, QStringLiteral("failed"), {entry.reason}, 0);
    }
    console_.progress(converted_ + failed_ + skipped_);
}

void BatchReporter::summary()
{
    console_.summary(QStringLiteral("quillmere-convert: %1 converted, %2 failed, %3 skipped in %4 s")
                         .arg(converted_)
                         .arg(failed_)
                         .arg(skipped_)
                         .arg(clock_.elapsed() / 1000.0, 0, 'f', 1));
}

// ---- running --------------------------------------------------------------------

namespace {

class WorkerPool {
public:
    WorkerPool(std::function<bool(BatchEntry&)> nextJob, const QString& program, BatchReporter& reporter)
        : nextJob_(std::move(nextJob)), program_(program), reporter_(reporter)
    {
    }

    void run(int jobs, StopSignals* stopSignals)
    {
        if (stopSignals) {
            QObject::connect(stopSignals, &StopSignals::stopRequested, &loop_, [this](int signal) { stop(signal); });
            if (StopSignals::received())
                return;
        }
        for (int i = 0; i < jobs && !ended_; ++i)
            startWorker();
        if (busy_ > 0)
            loop_.exec();
        reapAll();
    }

    int stoppedBy() const { return stoppedBy_; }

private:
    struct Worker {
        std::unique_ptr<QProcess> process;
        int job = -1;     // the id of the entry it converts; -1 when idle
        BatchEntry entry; // that entry
        QByteArray buffer;
    };

    void startWorker()
    {
        auto worker = std::make_shared<Worker>();
        worker->process = std::make_unique<QProcess>();
        QProcess* p = worker->process.get();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMERE_CONVERT_PARENT"), QString::number(QCoreApplication::applicationPid()));
        p->setProcessEnvironment(environment);
        QObject::connect(p, &QProcess::readyReadStandardOutput, [this, worker] { readOutcomes(*worker); });
        QObject::connect(p, &QProcess::readyReadStandardError, [p] {
            const QByteArray text = p->readAllStandardError();
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        });
        QObject::connect(p, &QProcess::finished, [this, worker] { workerEnded(worker); });
        workers_.push_back(worker);
        p->start(program_, {QStringLiteral("--worker")});
        assign(*worker);
    }

    // Gives the worker the next entry, or lets it end when there is none.
    void assign(Worker& worker)
    {
        if (ended_ || !nextJob_(worker.entry)) {
            ended_ = true;
            worker.job = -1;
            worker.process->closeWriteChannel(); // the worker ends at the end of its input
            return;
        }
        worker.job = nextId_++;
        ++busy_;
        const BatchEntry& e = worker.entry;
        worker.process->write(jsonLine({{QStringLiteral("id"), worker.job},
                                        {QStringLiteral("input"), e.input},
                                        {QStringLiteral("output"), e.output},
                                        {QStringLiteral("position"), e.position},
                                        {QStringLiteral("begin"), e.mboxBegin},
                                        {QStringLiteral("end"), e.mboxEnd},
                                        {QStringLiteral("format"), e.fileFormat},
                                        {QStringLiteral("page"), e.page},
                                        {QStringLiteral("native"), QString::fromLatin1(e.nativeInput.toBase64())}}));
    }

    void readOutcomes(Worker& worker)
    {
        worker.buffer += worker.process->readAllStandardOutput();
        for (qsizetype nl; (nl = worker.buffer.indexOf('\n')) >= 0;) {
            const QJsonObject o = QJsonDocument::fromJson(worker.buffer.left(nl)).object();
            worker.buffer.remove(0, nl + 1);
            const int id = o.value(QStringLiteral("id")).toInt(-1);
            if (id != worker.job || id < 0)
                continue;
            EntryOutcome outcome;
            for (const QJsonValue& f : o.value(QStringLiteral("failures")).toArray())
                outcome.failures << f.toString();
            outcome.milliseconds = o.value(QStringLiteral("milliseconds")).toInteger();
            reporter_.converted(worker.entry, outcome);
            --busy_;
            assign(worker);
        }
        if (busy_ == 0 && ended_)
            loop_.quit();
    }

    void workerEnded(const std::shared_ptr<Worker>& worker)
    {
        readOutcomes(*worker);
        if (worker->job >= 0) {
            // The worker ended in the middle of a message: that message failed, the
            // batch goes on with a new worker.
            const QProcess* p = worker->process.get();
            EntryOutcome outcome;
            outcome.failures << (stoppedBy_ ? QStringLiteral("not converted: the batch was stopped (signal %1)").arg(stoppedBy_)
                                 : p->exitStatus() == QProcess::CrashExit
                                     ? QStringLiteral("the converter crashed on this message")
                                     : QStringLiteral("the converter stopped on this message (status %1)")
                                           .arg(p->exitCode()));
            reporter_.converted(worker->entry, outcome);
            worker->job = -1;
            --busy_;
            if (!ended_)
                startWorker();
        }
        if (busy_ == 0 && ended_)
            loop_.quit();
    }

    // Told to stop: no new entries; the workers are asked to end (a message in
    // progress leaves no result behind) and waited for.
    void stop(int signal)
    {
        if (stoppedBy_)
            return;
        stoppedBy_ = signal;
        ended_ = true;
        for (const auto& worker : workers_)
            if (worker->process->state() != QProcess::NotRunning)
                worker->process->terminate();
        if (busy_ == 0)
            loop_.quit();
    }

    // Every worker has ended and been waited for before the batch returns, so
    // nothing of it outlives the command.
    void reapAll()
    {
        for (const auto& worker : workers_) {
            QProcess& p = *worker->process;
            if (p.state() == QProcess::NotRunning)
                continue;
            p.closeWriteChannel();
            if (!p.waitForFinished(stoppedBy_ ? 5000 : 30000)) {
                p.kill();
                p.waitForFinished(-1);
            }
        }
    }

    std::function<bool(BatchEntry&)> nextJob_;
    QString program_;
    BatchReporter& reporter_;
    std::vector<std::shared_ptr<Worker>> workers_;
    QEventLoop loop_;
    int nextId_ = 0;
    int busy_ = 0;      // workers converting an entry
    bool ended_ = false; // the plan has no more entries
    int stoppedBy_ = 0;  // the signal that stopped the batch
};

} // namespace

int RunBatch(BatchPlanner& plan, int jobs, const QString& workerProgram,
             const automation::ClassRegistry& registry, BatchReporter& reporter, StopSignals* stopSignals)
{
    // The next entry to convert; those that are not converted are reported on
    // the way.
    const auto nextJob = [&](BatchEntry& entry) {
        while (plan.next(entry)) {
            if (entry.decision == BatchEntry::Decision::Convert)
                return true;
            reporter.notConverted(entry);
        }
        return false;
    };
    if (workerProgram.isEmpty()) {
        BatchEntry entry;
        while (nextJob(entry))
            reporter.converted(entry, ConvertBatchEntry(entry, registry));
        return 0;
    }
    WorkerPool pool(nextJob, workerProgram, reporter);
    pool.run(std::max(1, jobs), stopSignals);
    return stopSignals ? StopSignals::received() : 0;
}

int RunBatchWorker(const automation::ClassRegistry& registry)
{
    // A switch for the tests of crash handling: a worker given an input whose
    // path contains this text ends as if it had crashed.
    const QByteArray crashOn = qgetenv("QUILLMERE_CONVERT_CRASH_ON");
    // And one for the tests of stopping: such an input holds the worker until
    // it is told to end.
    const QByteArray hangOn = qgetenv("QUILLMERE_CONVERT_HANG_ON");
    // A worker never outlives its coordinator, and a half-written file of its
    // own goes with it.
    if (!EndWithParent(qEnvironmentVariableIntValue("QUILLMERE_CONVERT_PARENT")))
        return 1;
    RemoveRememberedFilesWhenStopped();
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    while (true) {
        const QByteArray line = in.readLine();
        if (line.isEmpty())
            break;
        const QJsonObject job = QJsonDocument::fromJson(line).object();
        BatchEntry entry;
        entry.input = job.value(QStringLiteral("input")).toString();
        entry.output = job.value(QStringLiteral("output")).toString();
        entry.position = job.value(QStringLiteral("position")).toInt();
        entry.mboxBegin = job.value(QStringLiteral("begin")).toInteger(-1);
        entry.mboxEnd = job.value(QStringLiteral("end")).toInteger(-1);
        entry.fileFormat = job.value(QStringLiteral("format")).toInt(entry.fileFormat);
        entry.page = job.value(QStringLiteral("page")).toString();
        entry.nativeInput = QByteArray::fromBase64(job.value(QStringLiteral("native")).toString().toLatin1());
        if (!crashOn.isEmpty() && entry.input.contains(QString::fromUtf8(crashOn)))
            std::abort();
        while (!hangOn.isEmpty() && entry.input.contains(QString::fromUtf8(hangOn)))
            ::pause();
        const EntryOutcome outcome = ConvertBatchEntry(entry, registry);
        out.write(jsonLine({{QStringLiteral("id"), job.value(QStringLiteral("id"))},
                            {QStringLiteral("failures"), QJsonArray::fromStringList(outcome.failures)},
                            {QStringLiteral("milliseconds"), outcome.milliseconds}}));
        out.flush();
    }
    return 0;
}

} // namespace qm
