#!/usr/bin/env bash
# One combined PDF of a generated mbox against a PDF per message: CPU seconds
# of every process of each run, the combined run's share of the other, and the
# peak memory (maximum resident size) of the largest process of each.
#
#   bench/combine_bench.sh [build-folder] [messages...]     (default: 1000 5000)
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 5000)
converter=$(realpath "$build/convert/cli/quillmere-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_mbox() { # count file
  /usr/bin/python3 - "$1" "$2" <<'PY'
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
            f.write("\n")
PY
}

run() { # out-folder args...
  local out=$1; shift
  rm -rf "$out"
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$converter" -q -j 1 -o "$out" "$@" >/dev/null 2>&1 || true
  read -r user sys peak < "$work/time"
  echo "$(echo "$user + $sys" | bc -l) $((peak / 1024))"
}

printf '%-9s %14s %10s %14s %10s %8s\n' messages "combined CPU s" "peak MB" "one-by-one s" "peak MB" ratio
for n in "${counts[@]}"; do
  make_mbox "$n" "$work/Inbox.mbox"
  read -r ccpu cpeak <<<"$(run "$work/combined" --combine --format pdf "$work/Inbox.mbox")"
  read -r scpu speak <<<"$(run "$work/single" --format pdf "$work/Inbox.mbox")"
  printf '%-9s %14.2f %10s %14.2f %10s %8.2f\n' "$n" "$ccpu" "$cpeak" "$scpu" "$speak" "$(echo "$ccpu / $scpu" | bc -l)"
done
