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
  /usr/bin/python3 "$(dirname "$0")/make_mbox.py" "$1" "$2"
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
