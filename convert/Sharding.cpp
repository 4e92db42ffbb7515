/*
 * PathHash gives every machine the same 64-bit FNV-1a hash of a key's UTF-8 bytes. InShard maps
 * that hash onto shard k of n.
 */
#include "Sharding.h"

namespace qm {

std::uint64_t PathHash(const QString& path)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : path.toUtf8()) {
        hash ^= std::uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool InShard(const QString& key, int k, int n)
{
    // Shard k takes the keys whose hash mod n is k-1. For example, with n = 4, a hash of 10 (10
    // mod 4 = 2) falls to shard 3.
    return n <= 1 || PathHash(key) % std::uint64_t(n) == std::uint64_t(k - 1);
}

QString MessageShardKey(const QString& mailbox, int position) { return mailbox + u'#' + QString::number(position); }

} // namespace qm
