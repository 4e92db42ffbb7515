#pragma once
// One entry of a quillmere-convert batch converted in this process, and the
// worker that converts the entries its coordinator sends (WorkerProtocol.h).

#include "BatchPlan.h"
#include "EntryOutcome.h"

#include "engine/automation/ClassRegistry.h"

namespace qm {

// Converts one entry along the conversion run's own path (ConvertEntry), its
// failures collected as values; its temporary copy is removed afterwards. A
// combined document (CombinedConversion.h) calls `alive` after each message.
EntryOutcome ConvertBatchEntry(const BatchEntry& entry, const automation::ClassRegistry& registry,
                               const std::function<void()>& alive = {});

// The worker: reads one job a line from standard input and answers each with one
// line on standard output, until its input ends. Returns the exit status.
int RunBatchWorker(const automation::ClassRegistry& registry);

} // namespace qm
