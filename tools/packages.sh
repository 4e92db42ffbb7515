# Sourced by the tools: ensure_packages PACKAGE... installs the Debian packages
# that are missing when run as root, else prints the one apt-get line to run and
# exits.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    # Unpacked without a disk flush after every file (dpkg's --force-unsafe-io,
    # as Debian's container images do): it halves the time on a fresh machine,
    # and the kernel writes the files out soon after anyway.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
  else
    echo "Missing packages. Run as root, then start again:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# What the build and the program need, one package a line; every entry is a
# Debian 12 package (tools/setup.sh installs them; what only the tests need
# is in test.sh).
build_packages=(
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
  fonts-dejavu-core       # DejaVu Sans: Hebrew, Arabic and other scripts Liberation lacks
  qt6-image-formats-plugins # WebP, TIFF and other image readers for pictures in messages
  help2man                # writes the manual page of quillmere-convert from its --help
)
