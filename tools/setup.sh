#!/usr/bin/env bash
# Shared by run.sh and test.sh: make sure the Debian packages the build needs are
# there, then configure and build into ./build (--packages-only: stop after the
# packages). Idempotent; fast when nothing changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source tools/packages.sh
ensure_packages "${build_packages[@]}"
# tools/fuzz.sh asks for the packages alone: it builds elsewhere.
[ "${1:-}" = --packages-only ] && exit 0

werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ ! -f build/build.ninja ] || [ "$(cat build/.werror 2>/dev/null)" != "$werror" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_WERROR="$werror" >/dev/null
  echo "$werror" > build/.werror
fi
cmake --build build -j "$(nproc)"
