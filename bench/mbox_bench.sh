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
  python3 - "$1" "$2" <<'PY'
import sys
count, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    for i in range(1, count + 1):
        f.write(f"From sender{i % 97}@example.org Mon Jan  1 10:{i % 60:02d}:00 2024\n")
        f.write(f"From: Sender {i % 97} <sender{i % 97}@example.org>\nTo: archive@example.org\n")
        f.write(f"Subject: Weekly report {i}: figures and notes\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n")
        f.write(f"Message-ID: <m{i}@example.org>\nMIME-Version: 1.0\n")
        if i % 2:
            f.write("Content-Type: text/html; charset=utf-8\n\n<html><body><h2>Report</h2>")
            f.write("".join(f"<p>Line {k} of the report, with <b>bold</b> and <a href='https://example.org/{k}'>a link</a>.</p>" for k in range(12)))
            f.write("<table border=1><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table></body></html>\n\n")
        else:
            f.write("Content-Type: text/plain; charset=utf-8\n\n")
            f.write("".join(f"Line {k} of the plain report.\n" for k in range(20)))
            f.write(">From the archive, an escaped line.\n\n")
PY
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
