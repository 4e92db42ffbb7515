#include "BatchRun.h"

#include "BatchWorker.h"
#include "WorkerPool.h"

namespace qm {

int RunBatch(BatchPlanner& plan, int jobs, const QString& workerProgram,
             const automation::ClassRegistry& registry, BatchReporter& reporter, StopSignals* stopSignals,
             int timeoutSeconds)
{
    // The next entry to convert; those that are not converted are reported on
    // the way.
    const auto nextJob = [&](BatchEntry& entry) {
        while (plan.next(entry)) {
            if (entry.decision == BatchEntry::Decision::Convert) {
                // A combined document carries on from those before it: its
                // stamps number on, and it knows the messages they showed.
                if (entry.combine && reporter.nextStamp() > 0)
                    entry.stampStart = reporter.nextStamp();
                if (entry.combine && entry.dedupe)
                    entry.shown = reporter.shown();
                return true;
            }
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
    WorkerPool pool(nextJob, workerProgram, reporter, timeoutSeconds);
    return pool.run(std::max(1, jobs), stopSignals);
}

} // namespace qm
