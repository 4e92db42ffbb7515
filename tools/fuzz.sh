#!/usr/bin/env bash
# Fuzzes the engine's open-and-save path: builds into ./build-fuzz with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs libFuzzer starting
# from the committed seeds. Usage: tools/fuzz.sh [seconds] [extra libFuzzer options]
# Crashers land in build-fuzz/crashers; once fixed, copy them into
# tests/engine/fuzz-seeds so tst_fuzzseeds replays them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-600}
shift || true
cxx=$(command -v clang++-14 || command -v clang++)
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build build-fuzz -j2 --target fuzz_open_save
mkdir -p build-fuzz/corpus build-fuzz/crashers
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-}
exec build-fuzz/tests/engine/fuzz/fuzz_open_save build-fuzz/corpus tests/engine/fuzz-seeds \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/crashers/ "$@"
