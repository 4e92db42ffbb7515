#pragma once
// Splitting one batch among machines with no coordination: every input (a file
// by its path as listed, a mailbox's message by the mailbox's path and its
// place) belongs to exactly one shard, the same on every machine.

#include <QString>

#include <cstdint>

namespace qm {

// A hash of the text, the same on every machine (64-bit FNV-1a of its UTF-8 bytes).
std::uint64_t PathHash(const QString& path);

// Whether the key belongs to shard k of n (1 <= k <= n); n < 2 takes everything.
bool InShard(const QString& key, int k, int n);

// The key of a mailbox's message.
QString MessageShardKey(const QString& mailbox, int position);

} // namespace qm
