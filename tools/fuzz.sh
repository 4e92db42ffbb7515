#!/usr/bin/env bash
# Fuzzes one reader of untrusted bytes: builds the fuzz programs into
# ./build-fuzz with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs libFuzzer on that reader, starting from its committed seeds.
#
#   tools/fuzz.sh READER [seconds] [extra libFuzzer options]
#   tools/fuzz.sh --build      builds every fuzz program and runs none (CI)
#
# READER is msg (.msg files), tnef (TNEF streams), rtf (RTF bodies, compressed
# or plain), mime (message files as the engine opens them), calendar
# (iCalendar text), archive (Outlook archives) or appointment (an appointment's
# recurrence and time-zone blobs); seconds default to 600. The corpus grows in
# build-fuzz/corpus/READER; crashers, hangs and sanitizer findings land in
# build-fuzz/crashers/READER. Minimise one with
#   ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/engine/fuzz/fuzz_READER -minimize_crash=1 -max_total_time=60 CRASHER
# and, once fixed, add it to tests/engine/fuzz-seeds/READER/, so tst_fuzzseeds
# replays it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readers=(msg tnef rtf mime calendar archive appointment)
usage() { echo "usage: tools/fuzz.sh {$(IFS='|'; echo "${readers[*]}")} [seconds] [libFuzzer options] | --build" >&2; exit 2; }
(($#)) || usage
reader=$1
shift
if [ "$reader" != --build ] && [[ " ${readers[*]} " != *" $reader "* ]]; then
  usage
fi

# The build's libraries (as tools/setup.sh installs them), and clang 14 with
# its sanitizer and libFuzzer runtimes.
./tools/setup.sh --packages-only
source tools/packages.sh
ensure_packages clang-14 libclang-rt-14-dev

# Debug keeps the assertions, the engine's and Qt's (an index out of a
# container's range), which a release build leaves out; -O1 as libFuzzer advises.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -O1"
# Configured each time, so a folder configured otherwise before takes these.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILL_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
if [ "$reader" = --build ]; then
  exec cmake --build build-fuzz -j "$(nproc)" --target fuzz_programs
fi
cmake --build build-fuzz -j "$(nproc)" --target "fuzz_$reader"

seconds=${1:-600}
shift || true
# The longest input a reader is given: RTF bodies run to megabytes (the seeds
# hold documents of some hundred KB up to 1.2 MB); the other formats' seeds
# are far smaller.
case $reader in
  rtf) max_len=4194304 timeout=60 ;;
  msg) max_len=1048576 timeout=20 ;;
  archive) max_len=1048576 timeout=30 ;;
  *) max_len=262144 timeout=20 ;;
esac
mkdir -p "build-fuzz/corpus/$reader" "build-fuzz/crashers/$reader"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
exec "build-fuzz/tests/engine/fuzz/fuzz_$reader" "build-fuzz/corpus/$reader" "tests/engine/fuzz-seeds/$reader" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
  -artifact_prefix="build-fuzz/crashers/$reader/" "$@"
