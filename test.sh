#!/usr/bin/env bash
# Builds Quillmere (installing what it needs on Debian 12) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# What only the tests need, one package a line (the build's are in tools/setup.sh).
test_packages=(
  parallel                # GNU parallel: the tests run the README's sharding recipe with it
  desktop-file-utils      # desktop-file-validate: the install test checks the desktop file
  appstream               # appstreamcli: the install test checks the metainfo
  dpkg-dev                # dpkg-shlibdeps: cpack -G DEB reads the programs' library dependencies
  file                    # cpack -G DEB tells programs from other files with it
  poppler-utils unzip     # the tests read PDF and ODT output (pdftotext, pdfinfo, pdfimages; unzip)
  python3-yaml            # the test of the Kubernetes recipe reads its manifest
  qpdf                    # the tests check the structure of PDF results (qpdf --check)
                          # (poppler-utils' pdfdetach, pdffonts: embedded files and fonts)
  python3-docx            # the tests read word-processing results back with python-docx
  lintian                 # the package test checks the Debian package with it
)
source tools/packages.sh
if [ "$(id -u)" = 0 ]; then
  ensure_packages "${build_packages[@]}"
  # The tests' packages are unpacked while the build compiles (about a minute
  # on a fresh machine), with the one-node Slurm that the test of the Slurm
  # recipe (tests/deploy/) needs, so that nothing is skipped; otherwise that
  # test is skipped where Slurm is missing.
  log=$(mktemp)
  ensure_packages "${test_packages[@]}" slurm-wlm munge >"$log" 2>&1 &
  installing=$!
  trap 'wait' EXIT # the package manager is never left half-way
  ./tools/setup.sh
  wait "$installing" || { cat "$log"; exit 1; }
  rm -f "$log"
else
  ensure_packages "${build_packages[@]}" "${test_packages[@]}" # one apt-get line for all
  ./tools/setup.sh
fi
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
