/*
 * Assigns every input key to one of n shards by a hash of its UTF-8 bytes, and reads which shard
 * this task is from a job scheduler's environment. InShard compares PathHash modulo n with the
 * zero-based k − 1, and MessageShardKey gives each message of a mailbox a key of its own.
 * ShardFromEnvironment fills the one-based k and n that InShard later takes, or sets an error text
 * and returns false.
 */
#include "Sharding.h"

namespace qm {

std::uint64_t PathHash(const QString& path)
{
    std::uint64_t hash = 1469598103934665603ull;
    // Hashing the UTF-8 bytes rather than QChars keeps the value the same on every platform; the
    // multiplication wraps modulo 2^64, which is defined for unsigned types.
    for (const char c : path.toUtf8()) {
        hash ^= std::uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool InShard(const QString& key, int k, int n)
{
    // k is one-based: shard 1 of 4 takes keys whose hash modulo 4 is 0. A k outside 1 to n matches
    // nothing, since k − 1 then never equals a remainder.
    return n <= 1 || PathHash(key) % std::uint64_t(n) == std::uint64_t(k - 1);
}

// "a.mbox" at position 3 gives "a.mbox#3", so one mailbox's messages spread over the shards.
QString MessageShardKey(const QString& mailbox, int position) { return mailbox + u'#' + QString::number(position); }

namespace {

// A whole number of the environment, or -1.
int number(const QHash<QString, QString>& environment, const QString& name)
{
    bool ok = false;
    const int value = environment.value(name).trimmed().toInt(&ok);
    // Missing, non-numeric and negative values all give -1, which callers read as unset; "0" stays
    // 0.
    return ok && value >= 0 ? value : -1;
}

} // namespace

bool ShardFromEnvironment(const QString& spec, const QHash<QString, QString>& environment, int& k, int& n,
                          QString& error)
{
    int given = 0; // the count from "auto/N"
    if (spec.startsWith(u"auto/")) {
        bool ok = false;
        // "auto/4" gives 4, while "auto/x" and "auto/0" fail; a spec without "auto/" leaves given
        // at 0, so the count comes from the environment.
        given = spec.mid(5).toInt(&ok);
        if (!ok || given < 1) {
            error = QStringLiteral("--shard auto/N needs a count N of 1 or more");
            return false;
        }
    }
    const int slurmId = number(environment, QStringLiteral("SLURM_ARRAY_TASK_ID"));
    if (slurmId >= 0) {
        // With the count given, the task ids are the shards themselves (0 to
        // N - 1), so one task can be submitted again on its own (--array=2);
        // without it, the array's own tasks are the shards, from its first.
        const int first = given ? 0 : qMax(0, number(environment, QStringLiteral("SLURM_ARRAY_TASK_MIN")));
        const int count = given ? given : number(environment, QStringLiteral("SLURM_ARRAY_TASK_COUNT"));
        // Without a count, MIN 5, COUNT 4 and ID 7 give k = 7 − 5 + 1 = 3 of 4; with "auto/4", ID
        // 2 gives shard 3 of 4.
        k = slurmId - first + 1;
        n = count;
        if (count < 1 || k < 1 || k > count) {
            error = QStringLiteral("--shard auto: the Slurm array's task %1 (from %2, %3 tasks) is no shard; "
                                   "submit an array of consecutive tasks such as --array=0-3")
                        .arg(slurmId)
                        .arg(first)
                        .arg(count);
            return false;
        }
        return true;
    }
    // Slurm is checked first, so it wins when both schedulers' variables are set.
    const int index = number(environment, QStringLiteral("JOB_COMPLETION_INDEX"));
    if (index >= 0) {
        const int count = given ? given : number(environment, QStringLiteral("QUILLMERE_SHARD_COUNT"));
        k = index + 1;
        n = count;
        if (count < 1 || k > count) {
            error = QStringLiteral("--shard auto: the Kubernetes job's index %1 needs the number of shards: "
                                   "--shard auto/N, or QUILLMERE_SHARD_COUNT in the job's environment")
                        .arg(index);
            return false;
        }
        return true;
    }
    error = QStringLiteral("--shard auto needs a Slurm job array (SLURM_ARRAY_TASK_ID) or a Kubernetes indexed job "
                           "(JOB_COMPLETION_INDEX); elsewhere give --shard K/N");
    return false;
}

} // namespace qm
