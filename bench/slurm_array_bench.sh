#!/usr/bin/env bash
# Messages per second of the Slurm recipe's 4-task array on a one-node Slurm,
# against one quillmere-convert -j 2 over the same generated archive (files
# and one mbox): what the engine costs. Run as root, with slurm-wlm and munge:
#   bench/slurm_array_bench.sh [build-folder] [files] [mbox-messages]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
files=${2:-5000} messages=${3:-5000}
convert=$build/convert/cli/quillmere-convert
work=$(mktemp -d /tmp/quillmere-slurm-bench.XXXXXX)
trap '"$source_dir/tools/slurm-local.sh" stop "$work/slurm" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$source_dir/tools/slurm-local.sh" start "$work/slurm")"
"$source_dir/tools/make-archive.sh" "$work/job/archive" "$files" "$messages"
cd "$work/job"
export QUILLMERE_CONVERT=$convert QT_QPA_PLATFORM=offscreen TEMP=$work/tmp
mkdir -p "$TEMP"
total=$((files + messages))

start=$(date +%s.%N)
"$convert" -q -j 2 -r archive --ext '*' -o single
single=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
job=$(sbatch --parsable "$source_dir/deploy/slurm/convert-array.sbatch")
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do sleep 0.1; done
array=$(echo "$(date +%s.%N) - $start" | bc)

printf '%d messages (%d files, one mbox of %d) on %d processors\n' "$total" "$files" "$messages" "$(nproc)"
printf '%-32s %7.1f s %8.0f messages/s\n' "quillmere-convert -j 2" "$single" "$(echo "$total / $single" | bc -l)"
printf '%-32s %7.1f s %8.0f messages/s\n' "Slurm array, 4 tasks x -j 2" "$array" "$(echo "$total / $array" | bc -l)"
