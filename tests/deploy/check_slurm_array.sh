#!/usr/bin/env bash
# The Slurm recipe on a real one-node Slurm: a 4-task array over an archive of
# files and one mbox converts every message exactly once; a task cancelled in
# the middle and submitted again completes the job, with results equal byte
# for byte to a single run on one machine; the summary finds nothing missing
# or done twice. Skipped (77) without slurm-wlm and munge, or when not root.
#   check_slurm_array.sh SOURCE-DIR CONVERTER [FILES MESSAGES]
set -euo pipefail
source_dir=$1 convert=$2 files=${3:-1000} messages=${4:-1000}
for tool in sbatch slurmctld slurmd munged; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (apt-get install slurm-wlm munge)"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: a local Slurm needs root"; exit 77; }

work=$(mktemp -d /tmp/quillmere-slurm.XXXXXX)
cleanup() { "$source_dir/tools/slurm-local.sh" stop "$work/slurm" || true; rm -rf "$work"; }
trap cleanup EXIT
# Taken first, so that a Slurm that does not come up stops the test here.
slurm_env=$("$source_dir/tools/slurm-local.sh" start "$work/slurm")
eval "$slurm_env"

"$source_dir/tools/make-archive.sh" "$work/job/archive" "$files" "$messages"
cd "$work/job"
export QUILLMERE_CONVERT=$convert QT_QPA_PLATFORM=offscreen TEMP=$work/tmp
mkdir -p "$TEMP"
"$convert" --list -r archive --ext '*' -o results > job.jsonl
total=$(wc -l < job.jsonl)
[ "$total" = $((files + messages)) ] || { echo "FAIL: --list gives $total items"; exit 1; }

wait_for() { # job id: until it has left the queue
  for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
    sleep 0.5
  done
  echo "FAIL: job $1 did not end"; exit 1
}

# Task 2 (shard 3 of 4) is held on one of its files by the converter's switch
# for tests, and cancelled once it has done part of its share: its cancel
# always comes in the middle of its work.
hold=$("$convert" --list --shard 3/4 -r archive --ext '*' -o results | grep -v '"position"' | sed -n '10s/.*"input":"\([^"]*\)".*/\1/p')
[ -n "$hold" ] || { echo "FAIL: no file in shard 3"; exit 1; }
job=$(QUILLMERE_CONVERT_HANG_ON=$hold sbatch --parsable "$source_dir/deploy/slurm/convert-array.sbatch")
for _ in $(seq 600); do
  lines=$( (cat results/reports/task-2.jsonl 2>/dev/null || true) | wc -l)
  [ "$lines" -ge 20 ] && break
  sleep 0.2
done
scancel "${job}_2" || true # what Slurm does on pre-emption: SIGTERM to every process of the task
wait_for "$job"
done_before=$(grep -c '"status":"converted"' results/reports/task-2.jsonl || true)
share=$("$convert" --list --shard 3/4 -r archive --ext '*' -o results | wc -l)
[ "$done_before" -lt "$share" ] || { echo "FAIL: task 2 was done before it was cancelled"; exit 1; }
grep -q 'not converted: the batch was stopped' results/reports/task-2.jsonl || {
  echo "FAIL: the cancelled task's report does not say what it left"; exit 1; }
again=$(sbatch --parsable --array=2 "$source_dir/deploy/slurm/convert-array.sbatch")
wait_for "$again"

"$convert" --summarize --expected job.jsonl results/reports/task-*.jsonl > summary.txt || {
  echo "FAIL: the summary finds faults"; cat summary.txt; exit 1; }
grep -q '^missing 0$' summary.txt && grep -q '^duplicated 0$' summary.txt && grep -q '^failed items 0$' summary.txt
echo "task 2 had converted $done_before of $share before it was cancelled"

# One run on one machine gives the same bytes.
"$convert" -q -j 2 -r archive --ext '*' -o single
(cd results && find . -type f ! -name '.*' ! -path './reports/*' -print0 | sort -z | xargs -0 sha256sum) > array.sums
(cd single && find . -type f ! -name '.*' -print0 | sort -z | xargs -0 sha256sum) > single.sums
if ! cmp -s array.sums single.sums; then
  echo "FAIL: the array's results differ from a single run's"; diff array.sums single.sums | head; exit 1
fi
echo "OK: $total messages, each converted once; results equal to a single run"
