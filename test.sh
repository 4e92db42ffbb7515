#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
# Run as root, it also installs the one-node Slurm that the test of the Slurm
# recipe (tests/deploy/) needs, so that nothing is skipped; otherwise that
# test is skipped where Slurm is missing.
if [ "$(id -u)" = 0 ]; then
  source tools/packages.sh
  ensure_packages slurm-wlm munge >/dev/null
fi
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
