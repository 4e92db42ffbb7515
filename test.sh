#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
