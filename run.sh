#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
if [ -x build/app/quillmere ]; then
  exec build/app/quillmere "$@"
fi
echo "Built. The main window is not part of this build yet."
