#pragma once
// quillmere-convert's workers: processes of the program itself, each given one
// entry at a time as it comes free, so a crash costs the message it was
// converting, not the batch, and so does a message that takes longer than the
// time limit: its worker is stopped and a new one goes on. Told to stop
// (StopSignals), the pool stops taking entries, asks its workers to end and
// waits for every one of them.

#include "BatchPlan.h"
#include "BatchReport.h"
#include "convert/common/StopSignals.h"

#include <QString>

#include <functional>
#include <memory>

namespace qm {

class WorkerPool {
public:
    // nextJob gives the next entry to convert (false at the end); program is
    // started with --worker. A message may take timeoutSeconds (0: no limit).
    WorkerPool(std::function<bool(BatchEntry&)> nextJob, const QString& program, BatchReporter& reporter,
               int timeoutSeconds = 0);
    ~WorkerPool();

    // Converts every entry with `jobs` workers; returns the signal that stopped
    // the batch, or 0. Every worker has ended when it returns.
    int run(int jobs, StopSignals* stopSignals);

private:
    class Pool;
    std::unique_ptr<Pool> pool_;
};

} // namespace qm
