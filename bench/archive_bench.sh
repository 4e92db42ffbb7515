#!/usr/bin/env bash
# Outlook archives against the same items as message files: converts the test
# archives (each given N times, so the run grows with the archives) with
# quillmere-convert -j 1, then the MIME of the same items as .eml files, and
# prints items per CPU-second of every process of the run and the peak memory
# of the largest one (GNU time's maximum resident size of the run's processes).
#
#   bench/archive_bench.sh [build-folder] [copies...]     (default copies: 1 4 16)
set -euo pipefail
build=${1:-build}
shift || true
copies=("$@")
[ ${#copies[@]} -gt 0 ] || copies=(1 4 16)
converter=$(realpath "$build/convert/cli/quillmere-convert")
fixtures=$(realpath "$(dirname "$0")/../tests/engine/input/pst/fixtures")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of the command and its children, and the peak resident MB.
measure() { # out-folder args...
  local out=$1; shift
  rm -rf "$out"
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$converter" -q -j 1 -o "$out" "$@" >/dev/null 2>&1 || true
  read -r user sys peak < "$work/time"
  echo "$(echo "$user + $sys" | bc -l) $((peak / 1024))"
}

printf '%-8s %8s %14s %10s %14s %10s\n' copies items "pst items/s" "pst MB" "eml items/s" "eml MB"
for n in "${copies[@]}"; do
  inputs=()
  for i in $(seq 1 "$n"); do
    for f in outlook dist-list passworded; do
      ln -sf "$fixtures/$f.pst" "$work/$f-$i.pst"
      inputs+=("$work/$f-$i.pst")
    done
  done
  items=$("$converter" --list -o "$work/list" "${inputs[@]}" | wc -l)
  read -r cpu peak <<<"$(measure "$work/out" "${inputs[@]}")"
  # The same items as message files: the MIME each one is written as.
  rm -rf "$work/eml" && mkdir -p "$work/eml"
  "$converter" --list -o "$work/list" "${inputs[@]}" | python3 -c '
import json, subprocess, sys
for k, line in enumerate(sys.stdin):
    o = json.loads(line)
    mime = subprocess.run([sys.argv[1], "--read-archive-items"], input=(json.dumps({"archive": o["input"], "item": o["item"]}) + "\n").encode(),
                          capture_output=True, text=False).stdout
    head, _, body = mime.partition(b"\n")
    open(f"{sys.argv[2]}/m{k:05d}.eml", "wb").write(body[: json.loads(head)["size"]])
' "$converter" "$work/eml"
  read -r ecpu epeak <<<"$(measure "$work/eout" "$work"/eml/*.eml)"
  printf '%-8s %8s %14.0f %10s %14.0f %10s\n' "$n" "$items" "$(echo "$items / $cpu" | bc -l)" "$peak" \
    "$(echo "$items / $ecpu" | bc -l)" "$epeak"
done
