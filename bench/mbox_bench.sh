#!/usr/bin/env bash
# Converts generated mbox mailboxes of 1,000 and 10,000 messages with
# quillmere-convert and prints messages per second and the peak memory of the
# converter and of its largest worker. Extra arguments go to quillmere-convert
# (for example --format pdf).
#
#   bench/mbox_bench.sh [build-folder] [converter options...]
set -euo pipefail
build=${1:-build}
shift || true
converter=$(realpath "$build/convert/cli/quillmere-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_mbox() { # count file
  /usr/bin/python3 "$(dirname "$0")/make_mbox.py" "$1" "$2"
}

# Runs the converter, sampling the resident memory of it and its workers.
measure() { # label mbox outdir
  local label=$1 mbox=$2 out=$3
  mkdir -p "$out"
  local start end
  start=$(date +%s.%N)
  "$converter" -o "$out" "${@:4}" "$mbox" >/dev/null 2>"$work/err" &
  local top=$! parent=0 worker=0
  while kill -0 "$top" 2>/dev/null; do
    v=$(awk '/VmHWM/{print $2}' /proc/$top/status 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$parent" ] && parent=$v
    for p in $(pgrep -P "$top" 2>/dev/null); do
      v=$(awk '/VmHWM/{print $2}' /proc/$p/status 2>/dev/null || true)
      [ -n "$v" ] && [ "$v" -gt "$worker" ] && worker=$v
    done
    sleep 0.1
  done
  wait "$top" || true
  end=$(date +%s.%N)
  local n
  n=$(find "$out" -type f | wc -l)
  python3 -c "import sys; n,s,e=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]); print(f'{sys.argv[4]:>7} messages: {n} documents in {e-s:.1f} s, {n/(e-s):.0f} messages/s; peak memory: converter {int(sys.argv[5])//1024} MB, largest worker {int(sys.argv[6])//1024} MB')" \
    "$n" "$start" "$end" "$label" "$parent" "$worker"
  tail -1 "$work/err"
}

for count in 1000 10000; do
  make_mbox "$count" "$work/box$count.mbox"
  measure "$count" "$work/box$count.mbox" "$work/out$count" "$@"
done
