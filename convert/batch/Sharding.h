#pragma once
// Splitting one batch among machines with no coordination: every input (a file
// by its path as listed, a mailbox's message by the mailbox's path and its
// place) belongs to exactly one shard, the same on every machine.

#include <QHash>
#include <QString>

#include <cstdint>

namespace qm {

// A hash of the text, the same on every machine (64-bit FNV-1a of its UTF-8 bytes).
std::uint64_t PathHash(const QString& path);

// Whether the key belongs to shard k of n (1 <= k <= n); n < 2 takes everything.
bool InShard(const QString& key, int k, int n);

// The key of a mailbox's message.
QString MessageShardKey(const QString& mailbox, int position);

// The shard of a task of a job scheduler, read from its environment for
// "--shard auto" (or "auto/N", which gives the count): a Slurm job array
// (SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT) or a
// Kubernetes indexed job (JOB_COMPLETION_INDEX, with the count from "auto/N"
// or QUILLMERE_SHARD_COUNT). With "auto/N" a Slurm task's id is its shard
// (0 to N - 1), so a task can be run again alone. False with the reason when
// the environment names no shard.
bool ShardFromEnvironment(const QString& spec, const QHash<QString, QString>& environment, int& k, int& n,
                          QString& error);

} // namespace qm
