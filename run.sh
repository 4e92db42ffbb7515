#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built build/app/quillmere, but there is no display to show its window on."
  echo "Start ./run.sh from a desktop session, or use build/convert/cli/quillmere-convert."
  exit 1
fi
exec build/app/quillmere "$@"
