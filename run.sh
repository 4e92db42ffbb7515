#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
exec build/app/quillmere "$@"
