#!/bin/bash
# Converts an archive of messages and mailboxes with a Slurm job array: each
# task takes its shard of the messages (--shard auto/N reads its task id), the
# results and one report per task go to a shared folder. Submit from the folder
# that holds the archive and the results (or set ARCHIVE and RESULTS):
#
#   sbatch deploy/slurm/convert-array.sbatch
#   sbatch --array=2 deploy/slurm/convert-array.sbatch    # task 2 again, alone
#
# The array's range and SHARDS go together: tasks 0 to SHARDS - 1. A task that
# is cancelled (pre-empted, out of time) stops cleanly; run again, it skips
# what is done (--skip-existing) and writes the same bytes the first run would
# have. The summary of the whole job:
#
#   quillmere-convert --list -r "$ARCHIVE" --ext '*' -o "$RESULTS" > job.jsonl
#   quillmere-convert --summarize --expected job.jsonl "$RESULTS"/reports/task-*.jsonl
#
#SBATCH --job-name=quillmere
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --output=quillmere-%A_%a.log
set -euo pipefail

SHARDS=${SHARDS:-4}
ARCHIVE=${ARCHIVE:-archive}
RESULTS=${RESULTS:-results}
CONVERT=${QUILLMERE_CONVERT:-quillmere-convert}

mkdir -p "$RESULTS/reports"
# exec: Slurm's signals (SIGTERM on cancel or pre-emption) reach the converter,
# which stops its workers, and the task's status is the converter's.
exec "$CONVERT" --shard "auto/$SHARDS" -j "${SLURM_CPUS_PER_TASK:-1}" --skip-existing \
  -r "$ARCHIVE" --ext '*' -o "$RESULTS" --report "$RESULTS/reports/task-$SLURM_ARRAY_TASK_ID.jsonl"
