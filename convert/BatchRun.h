#pragma once
// Running a quillmere-convert batch: each entry through the conversion path, in
// this process or spread over worker processes (a worker that crashes costs the
// message it was converting, not the batch), with one line per result, a JSON
// report written as each result comes in, a progress line on a terminal, and a
// summary at the end.

#include "BatchPlan.h"
#include "StopSignals.h"
#include "ProgressLine.h"

#include "engine/automation/ClassRegistry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

namespace qm {

struct EntryOutcome {
    QStringList failures; // the reasons, in plain words; empty when converted
    qint64 milliseconds = 0;
};

// Converts one entry in this process; its temporary copy is removed afterwards.
EntryOutcome ConvertBatchEntry(const BatchEntry& entry, const automation::ClassRegistry& registry);

class BatchReporter {
public:
    // report may be null; console says where the output goes and what is asked
    // for (ConsoleChoice decides what is printed); total gives the status line's
    // total, -1 while it is not known.
    BatchReporter(QTextStream& out, QTextStream& err, QFile* report, const ConsoleSetting& console = {},
                  std::function<qint64()> total = {});

    void converted(const BatchEntry& entry, const EntryOutcome& outcome);
    void notConverted(const BatchEntry& entry); // skipped, or failed before starting
    void summary();

    int convertedCount() const { return converted_; }
    int failedCount() const { return failed_; }
    int skippedCount() const { return skipped_; }

private:
    void record(const BatchEntry& entry, const QString& status, const QStringList& failures, qint64 ms);

    BatchConsole console_;
    QFile* report_;
    int converted_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    QElapsedTimer clock_;
};

// Converts the plan's entries marked Convert, taking them from the plan as
// workers come free: in this process when workerProgram is empty, else with
// `jobs` processes of workerProgram started with --worker. The others are
// reported as they come. With stopSignals, a stopping signal ends the batch:
// the workers are stopped and waited for, and the messages they were converting
// are reported as not converted. Returns that signal, or 0.
int RunBatch(BatchPlanner& plan, int jobs, const QString& workerProgram,
             const automation::ClassRegistry& registry, BatchReporter& reporter,
             StopSignals* stopSignals = nullptr);

// The worker: reads one job a line from standard input and answers each with one
// line on standard output, until its input ends. Returns the exit status.
int RunBatchWorker(const automation::ClassRegistry& registry);

} // namespace qm
