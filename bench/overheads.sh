#!/usr/bin/env bash
# What the whole batch converter costs per message: quillmere-convert with one
# worker over the shared corpus, CPU time (user + system) of the coordinator and
# its worker together, best of several runs. Prints messages per CPU-second for
# each format asked for.
#
#   bench/overheads.sh [runs] [corpus-folder] [formats...]
#   bench/overheads.sh 3 ../shared/corpus rtf pdf
#
# QUILL_CLI names another build of the program (one from before a change, say).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
corpus=${2:-../shared/corpus}
shift $(( $# > 2 ? 2 : $# ))
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(rtf)
cli=$(realpath "${QUILL_CLI:-build/convert/cli/quillmere-convert}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$corpus" -name '*.eml' | sort > "$work/list"
count=$(wc -l < "$work/list")

# One run: the CPU seconds it took, its workers included (the children's
# resource use, which counts in microseconds where time(1) counts in hundredths).
cpu() {
  rm -rf "$work/out"
  /usr/bin/python3 - "$cli" "$work/list" "$work/out" "$1" <<'PY'
import resource, subprocess, sys
cli, files, out, fmt = sys.argv[1:5]
subprocess.run([cli, "-q", "-j1", "--files-from", files, "-o", out, "--format", fmt],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{used.ru_utime + used.ru_stime:.4f}")
PY
}

declare -A best
for ((r = 1; r <= runs; r++)); do # interleaved, so a busy moment hurts every format alike
  for f in "${formats[@]}"; do
    t=$(cpu "$f")
    if [ -z "${best[$f]:-}" ] || awk -v a="$t" -v b="${best[$f]}" 'BEGIN { exit !(a < b) }'; then
      best[$f]=$t
    fi
  done
done
printf '%-6s %9s %9s %14s\n' format messages cpu-s messages/cpu-s
for f in "${formats[@]}"; do
  awk -v f="$f" -v n="$count" -v t="${best[$f]}" 'BEGIN { printf "%-6s %9d %9.3f %14.0f\n", f, n, t, (t > 0 ? n / t : 0) }'
done
