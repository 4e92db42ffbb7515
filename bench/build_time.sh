#!/usr/bin/env bash
# The compile work of a build from scratch: configures a fresh folder as
# tools/setup.sh does (RelWithDebInfo, Ninja) and builds everything, then
# prints the CPU seconds (user + system of every compiler, linker and tool the
# build ran) and that work as a multiple of compiling one file that includes
# <QtWidgets> with the build's own flags. CPU seconds, not wall time: other
# work on the machine makes the wall time longer but hardly the CPU time.
#
#   bench/build_time.sh [FOLDER] [cmake options...]
#
# FOLDER defaults to build-time (removed first); cmake options go to the
# configure step, e.g. -DQUILL_PCH=OFF -DQUILL_UNITY=OFF to measure the build
# without precompiled headers and unity builds.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-time}
shift || true
jobs=$(nproc)

# user+sys seconds of a command and all it waited for, on stdout; its own
# output goes to $log.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cpu() {
  local t
  t=$(mktemp)
  /usr/bin/time -f "%U %S %e" -o "$t" "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; rm -f "$t"; exit 1; }
  awk '{ printf "%.1f %.1f\n", $1 + $2, $3 }' "$t"
  rm -f "$t"
}

rm -rf "$folder"
read -r configure_cpu configure_wall < <(cpu cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")
read -r build_cpu build_wall < <(cpu ninja -C "$folder" -j "$jobs")
objects=$(find "$folder" -name '*.o' | wc -l)
programs=$(ninja -C "$folder" -t targets all | grep -c ': CXX_EXECUTABLE_LINKER' || true)

# One Qt Widgets file with the flags of the build's Widgets code (its Qt
# include folders, definitions, optimisation, debug information, warnings),
# compiled three times; the middle figure counts.
flags=$(python3 - "$folder/compile_commands.json" <<'EOF'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    args = shlex.split(entry["command"])
    if "-DQT_WIDGETS_LIB" not in args or "-DQT_TESTLIB_LIB" in args:
        continue
    keep, i = [], 1
    while i < len(args):
        a = args[i]
        if a in ("-isystem",):
            keep += [a, args[i + 1]]; i += 2; continue
        if a in ("-o", "-c", "-include", "-I"):
            i += 2; continue
        if a.startswith(("-D", "-O", "-g", "-std=", "-f", "-W", "-pthread")) and a != "-Winvalid-pch":
            keep.append(a)
        i += 1
    print(shlex.join(keep))
    break
EOF
)
one=$(mktemp -d)
cat >"$one/one.cpp" <<'EOF'
#include <QtWidgets>

int ShowOne(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPushButton button(QStringLiteral("Start"));
    button.show();
    return app.exec();
}
EOF
runs=()
for _ in 1 2 3; do
  read -r c _ < <(eval cpu c++ "$flags" -c "$one/one.cpp" -o "$one/one.o")
  runs+=("$c")
done
rm -rf "$one"
widgets=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)

echo "configure:             ${configure_cpu} s CPU (${configure_wall} s wall)"
echo "build from scratch:    ${build_cpu} s CPU (${build_wall} s wall, -j ${jobs}, ${objects} objects, ${programs} programs)"
echo "one Qt Widgets file:   ${widgets} s CPU (runs: ${runs[*]})"
awk -v b="$build_cpu" -v w="$widgets" 'BEGIN { printf "build / Widgets file:  %.0f\n", b / w }'
