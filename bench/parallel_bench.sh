#!/usr/bin/env bash
# quillmere-convert with one worker and with one per processor over the shared
# corpus (copied a few times over, so each run has work for some seconds):
# messages per second of each, their ratio, and the peak memory of the largest
# process (the coordinator or one worker).
#
#   bench/parallel_bench.sh [copies] [corpus-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-4}
corpus=${2:-../shared/corpus}
cli=build/convert/cli/quillmere-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for c in $(seq "$copies"); do
  mkdir -p "$work/in/$c"
  cp -r "$corpus"/. "$work/in/$c/"
done
count=$(find "$work/in" -name '*.eml' | wc -l)
measure() {
  local jobs=$1
  local start end
  find "$work/in" -name '*.eml' | sort > "$work/list"
  start=$(date +%s.%N)
  TEMP="$work/tmp-$jobs" /usr/bin/time -f "%M" -o "$work/mem-$jobs" \
    "$cli" -j "$jobs" --files-from "$work/list" --report "$work/report-$jobs" >/dev/null 2>"$work/err-$jobs" || true
  end=$(date +%s.%N)
  local converted
  converted=$(grep -c '"status":"converted"' "$work/report-$jobs" || true)
  echo "$jobs $(echo "$end - $start" | bc) $converted $(cat "$work/mem-$jobs")"
}
mkdir -p "$work/tmp-1" "$work/tmp-$(nproc)"
read -r j1 s1 c1 m1 < <(measure 1)
read -r jn sn cn mn < <(measure "$(nproc)")
printf '%d files (%d copies of the corpus)\n' "$count" "$copies"
printf -- '-j %-3s %6.2f s  %6.0f messages/s  (%d converted)  peak %d MB\n' "$j1" "$s1" "$(echo "$c1 / $s1" | bc -l)" "$c1" $((m1 / 1024))
printf -- '-j %-3s %6.2f s  %6.0f messages/s  (%d converted)  peak %d MB\n' "$jn" "$sn" "$(echo "$cn / $sn" | bc -l)" "$cn" $((mn / 1024))
printf 'ratio %.2f\n' "$(echo "($cn / $sn) / ($c1 / $s1)" | bc -l)"
# One worker alone over the whole list: its peak memory.
python3 - "$work/list" > "$work/jobs" <<'PY'
import json, sys
for i, line in enumerate(open(sys.argv[1], encoding="utf-8")):
    p = line.rstrip("\n")
    print(json.dumps({"id": i, "input": p, "output": p[:-4] + ".rtf"}))
PY
TEMP="$work/tmp-1" /usr/bin/time -f "%M" -o "$work/mem-worker" "$cli" --worker < "$work/jobs" > /dev/null 2>&1 || true
printf 'one worker over all %d files: peak %d MB\n' "$count" $(($(cat "$work/mem-worker") / 1024))
