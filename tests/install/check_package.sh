#!/usr/bin/env bash
# Builds the Debian package from the build tree (cpack -G DEB, as the README
# says) and checks it as a packager would: the copyright and changelog every
# package carries, the manual pages and the shell completion, the control
# fields, and lintian (where it is installed) with no error and no warning.
# Usage: check_package.sh <build-dir> <source-dir> <version>
set -euo pipefail
build=$1 source=$2 version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$work/out/quillmere_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/share/doc/quillmere/copyright /usr/share/doc/quillmere/changelog.gz \
  /usr/share/man/man1/quillmere.1.gz /usr/share/man/man1/quillmere-convert.1.gz \
  /usr/share/bash-completion/completions/quillmere-convert; do
  grep -qxF "$file" "$work/contents" || fail "$file is not in the package"
done

dpkg-deb --extract "$deb" "$work/root"
doc=$work/root/usr/share/doc/quillmere
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"
# The changelog's top entry is this version.
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^quillmere ($version) " || fail "changelog does not begin with $version"

dpkg-deb --field "$deb" >"$work/control"
! grep -q '^Homepage:' "$work/control" || fail "a Homepage field: $(grep '^Homepage:' "$work/control")"
# The long description exactly as written in the source, paragraphs and all.
dpkg-deb --field "$deb" Description | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/description"
diff -u "$source/packaging/description" "$work/description" || fail "the package's description differs from packaging/description"
long=$(awk '/^Description:|^ / && length($0) > 80' "$work/control")
[ -z "$long" ] || fail "description lines wider than 80 characters: $long"

if command -v lintian >/dev/null; then
  # --fail-on: an error or a warning fails; information and pedantic tags are shown only.
  lintian --fail-on error,warning --display-info "$deb" || fail "lintian"
  echo "lintian: no error, no warning"
else
  echo "lintian not installed: package not checked by it"
fi
echo "package checked"
