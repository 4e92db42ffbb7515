#!/usr/bin/env bash
# Shared by run.sh and test.sh: make sure the Debian packages the build needs are
# there, then configure and build into ./build (--packages-only: stop after the
# packages). Idempotent; fast when nothing changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# One package a line; every entry is a Debian 12 package.
packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev            # Qt Core, Gui, Widgets, Test
  qt6-base-private-dev    # a window test sends the close request as the window system does
  libgmime-3.0-dev        # MIME parsing and charsets
  libzip-dev              # ZIP archives: the container of word-processing results
  libgsf-1-dev            # reading Outlook message files (OLE2 compound files)
  libical-dev             # reading calendar parts of messages (iCalendar)
  libpff-dev libbfio-dev  # reading Outlook archives (.pst, .ost)
  libqpdf-dev             # rewriting PDF results: archival PDF/A-3b, embedded files, appended PDF pages
  fonts-liberation        # Liberation Sans: metric-compatible with Arial
  qt6-image-formats-plugins # WebP, TIFF and other image readers for pictures in messages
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
  help2man                # writes the manual page of quillmere-convert from its --help
  lintian                 # the package test checks the Debian package with it
)

source tools/packages.sh
ensure_packages "${packages[@]}"
# tools/fuzz.sh asks for the packages alone: it builds elsewhere.
[ "${1:-}" = --packages-only ] && exit 0

werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ ! -f build/build.ninja ] || [ "$(cat build/.werror 2>/dev/null)" != "$werror" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_WERROR="$werror" >/dev/null
  echo "$werror" > build/.werror
fi
cmake --build build -j "$(nproc)"
