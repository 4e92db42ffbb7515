#include "WorkerPool.h"

#include "convert/common/MessageTimeLimit.h"
#include "WorkerProtocol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "support/LibraryMessages.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace qm {

class WorkerPool::Pool {
public:
    Pool(std::function<bool(BatchEntry&)> nextJob, const QString& program, BatchReporter& reporter, int timeoutSeconds)
        : nextJob_(std::move(nextJob)), program_(program), reporter_(reporter), timeoutSeconds_(timeoutSeconds)
    {
    }

    void run(int jobs, StopSignals* stopSignals)
    {
        stopSignals_ = stopSignals;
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
        QTimer limit;          // runs while it converts an entry
        bool timedOut = false; // stopped because its entry ran out of time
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
            // What a worker says is the program's own: to the real standard error.
            const QByteArray text = p->readAllStandardError();
            for (qsizetype done = 0; done < text.size();) {
                const ssize_t n = ::write(ProgramStandardError(), text.constData() + done, size_t(text.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
        });
        QObject::connect(p, &QProcess::finished, [this, worker] { workerEnded(worker); });
        worker->limit.setSingleShot(true);
        QObject::connect(&worker->limit, &QTimer::timeout, [this, worker] { outOfTime(*worker); });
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
        worker.process->write(EncodeJob(worker.job, e));
        if (timeoutSeconds_ > 0)
            worker.limit.start(timeoutSeconds_ * 1000);
    }

    // The entry ran out of time: its worker is asked to end (a half-written
    // result goes with it) and killed when it does not; workerEnded then
    // reports the entry and starts a new worker.
    void outOfTime(Worker& worker)
    {
        if (worker.job < 0 || worker.process->state() == QProcess::NotRunning)
            return;
        worker.timedOut = true;
        worker.process->terminate();
        QProcess* process = worker.process.get();
        QTimer::singleShot(2000, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }

    void readOutcomes(Worker& worker)
    {
        worker.buffer += worker.process->readAllStandardOutput();
        for (qsizetype nl; (nl = worker.buffer.indexOf('\n')) >= 0;) {
            int id = -1;
            EntryOutcome outcome;
            const bool decoded = DecodeOutcome(worker.buffer.left(nl), id, outcome);
            worker.buffer.remove(0, nl + 1);
            if (!decoded || id != worker.job || id < 0 || worker.timedOut)
                continue;
            // A long entry (a combined document) says it is at work after each
            // message: the time limit is a message's.
            if (outcome.alive) {
                if (timeoutSeconds_ > 0)
                    worker.limit.start(timeoutSeconds_ * 1000);
                continue;
            }
            worker.limit.stop();
            reporter_.converted(worker.entry, outcome);
            --busy_;
            assign(worker);
        }
        if (busy_ == 0 && ended_)
            loop_.quit();
    }

    void workerEnded(const std::shared_ptr<Worker>& worker)
    {
        // A job scheduler signals the coordinator and its workers at once: a
        // worker's end may come in before the coordinator's own signal does.
        if (!stoppedBy_ && stopSignals_ && StopSignals::received())
            stop(StopSignals::received());
        readOutcomes(*worker);
        if (worker->job >= 0) {
            // The worker ended in the middle of a message: that message failed, the
            // batch goes on with a new worker.
            const QProcess* p = worker->process.get();
            worker->limit.stop();
            const QString why = stoppedBy_ ? QStringLiteral("not converted: the batch was stopped (signal %1)").arg(stoppedBy_)
                                : worker->timedOut ? TookLongerThan(timeoutSeconds_)
                                : p->exitStatus() == QProcess::CrashExit
                                    ? QStringLiteral("the converter crashed on this message")
                                    : QStringLiteral("the converter stopped on this message (status %1)").arg(p->exitCode());
            EntryOutcome outcome;
            outcome.failures << FailureReport{QString(), 0, Failure{err::PathFileAccess, why}, QString()};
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
    StopSignals* stopSignals_ = nullptr;
    int timeoutSeconds_ = 0;
};


WorkerPool::WorkerPool(std::function<bool(BatchEntry&)> nextJob, const QString& program, BatchReporter& reporter,
                       int timeoutSeconds)
    : pool_(std::make_unique<Pool>(std::move(nextJob), program, reporter, timeoutSeconds))
{
}

WorkerPool::~WorkerPool() = default;

int WorkerPool::run(int jobs, StopSignals* stopSignals)
{
    pool_->run(jobs, stopSignals);
    return pool_->stoppedBy();
}

} // namespace qm
