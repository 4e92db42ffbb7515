#pragma once
// Running a quillmere-convert batch: each entry of the plan through the
// conversion path, in this process or spread over worker processes
// (WorkerPool.h), reported as it comes in (BatchReport.h).

#include "BatchPlan.h"
#include "BatchReport.h"
#include "convert/common/StopSignals.h"

#include "engine/automation/ClassRegistry.h"

#include <QString>

namespace qm {

// Converts the plan's entries marked Convert, taking them from the plan as
// workers come free: in this process when workerProgram is empty, else with
// `jobs` processes of workerProgram started with --worker. The others are
// reported as they come. With stopSignals, a stopping signal ends the batch:
// the workers are stopped and waited for, and the messages they were converting
// are reported as not converted. A worker that takes longer than
// `timeoutSeconds` (0: no limit) for one message is stopped, the message fails
// with that reason, and a new worker goes on. Returns that signal, or 0.
int RunBatch(BatchPlanner& plan, int jobs, const QString& workerProgram,
             const automation::ClassRegistry& registry, BatchReporter& reporter,
             StopSignals* stopSignals = nullptr, int timeoutSeconds = 0);

} // namespace qm
