#!/usr/bin/env bash
# tools/accessible-tree.sh [FILE...]
#
# Shows what a screen reader gets from the window: starts build/app/quillmere
# (with FILE... in its list) on a virtual display with its own D-Bus session and
# accessibility bus, and prints the window's accessible tree as AT-SPI gives it,
# read with pyatspi. A tool for looking, not a test; run as root, it installs
# what it needs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(xvfb xauth dbus-x11 at-spi2-core python3-pyatspi)
source tools/packages.sh
ensure_packages "${packages[@]}"

program=build/app/quillmere
if [ ! -x "$program" ]; then
  echo "Build first (./run.sh or cmake --build build): $program is missing." >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# Inside the virtual display and the D-Bus session: the accessibility bus, the
# window, and the reader.
inner='
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$0" "$@" &
  window=$!
  /usr/bin/python3 tools/accessible_tree.py quillmere || true
  kill "$window" "$bus" 2>/dev/null || true
  wait 2>/dev/null || true
'
HOME="$work" XDG_CONFIG_HOME="$work/config" xvfb-run -a dbus-run-session -- bash -c "$inner" "$program" "$@"
