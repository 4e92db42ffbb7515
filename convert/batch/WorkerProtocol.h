#pragma once
// What quillmere-convert and its workers say to each other: one JSON object a
// line, a job from the coordinator (an entry of the plan with an id), an
// outcome from the worker (the id and the entry's failures as values). Both
// sides use these functions, so they always speak the same.

#include "BatchPlan.h"
#include "EntryOutcome.h"

#include <QByteArray>

namespace qm {

QByteArray EncodeJob(int id, const BatchEntry& entry);
// False for a line that is no job.
bool DecodeJob(const QByteArray& line, int& id, BatchEntry& entry);

QByteArray EncodeOutcome(int id, const EntryOutcome& outcome);
// False for a line that is no outcome.
bool DecodeOutcome(const QByteArray& line, int& id, EntryOutcome& outcome);

} // namespace qm
