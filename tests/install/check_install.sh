#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user and the
# desktop get: the program folder, the links in bin/, the samples, the icon theme,
# the desktop file and metainfo, and a conversion started through the link.
# Usage: check_install.sh <build-dir> <source-dir> <version> <app-id>
set -euo pipefail
build=$1 source=$2 version=$3 id=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The whole tree is moved before it is used: the links are relative and the
# programs find their files beside the resolved program file.
mv "$work/usr" "$work/moved"
prefix=$work/moved
programs=$prefix/lib/quillmere

for program in quillmere quillmere-convert; do
  link=$prefix/bin/$program
  [ -L "$link" ] || fail "$link is not a link"
  [ "$(readlink -f "$link")" = "$(readlink -f "$programs/$program")" ] || fail "$link leads to $(readlink -f "$link")"
  [ -f "$programs/$program" ] && [ -x "$programs/$program" ] || fail "$programs/$program is not a program"
  # Answered without a window system.
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$link" --version)" = "$program $version" ] \
    || fail "$program --version"
done

for file in HAND-M.CUR drag.ico; do
  [ -s "$programs/$file" ] || fail "$file is not beside the program"
done
expected=$(cd "$source/app/Samples" && ls -- *.eml)
[ -n "$expected" ] && [ "$(cd "$programs/Samples" && ls)" = "$expected" ] || fail "Samples/ differs from app/Samples"

# A PNG of each size, named after the desktop id the desktop file gives as icon.
for size in 32 48 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  width=$((16#$(od -An -j16 -N4 -tx1 "$png" | tr -d ' \n')))
  height=$((16#$(od -An -j20 -N4 -tx1 "$png" | tr -d ' \n')))
  [ "$width $height" = "$size $size" ] || fail "$png is ${width}x$height"
done

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
grep -qx "Exec=quillmere %F" "$desktop" || fail "Exec line"
grep -qx "Icon=$id" "$desktop" || fail "Icon line"
grep -qx "MimeType=message/rfc822;" "$desktop" || fail "MimeType line"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
grep -q "<release version=\"$version\"" "$metainfo" || fail "release version"
# The help page the program opens (F1, and the occasional visit), found from
# the moved program folder; and no placeholder address anywhere a user looks.
page=$prefix/share/doc/quillmere/README.html
grep -q "<title>Quillmere</title>" "$page" || fail "no help page at $page"
grep -q "quillmere-convert" "$page" || fail "the help page lacks the README's text"
if grep -l "quillmere\.example" "$desktop" "$metainfo" "$page"; then fail "a placeholder address is shown to users"; fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: desktop file not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
else
  echo "appstreamcli not installed: metainfo not validated"
fi

# The manual pages and the completion, where man and bash-completion look.
for page in quillmere quillmere-convert; do
  gz=$prefix/share/man/man1/$page.1.gz
  zcat "$gz" 2>/dev/null | grep -q "^$page \\\\- " || fail "$gz is not the manual page of $page"
done
completion=$prefix/share/bash-completion/completions/quillmere-convert
bash -c 'source "$1" && complete -p quillmere-convert' bash "$completion" >/dev/null || fail "$completion"

# The samples converted through the link, by more than one worker, from another folder.
mkdir "$work/out" "$work/elsewhere"
(cd "$work/elsewhere" && env PATH="$prefix/bin:/usr/bin:/bin" quillmere-convert -j 2 -o "$work/out" "$programs"/Samples/*.eml) \
  >"$work/convert.log" 2>&1 || { cat "$work/convert.log"; fail "quillmere-convert on the samples"; }
for sample in "$programs"/Samples/*.eml; do
  rtf=$work/out/$(basename "${sample%.eml}").rtf
  [ "$(head -c 5 "$rtf" 2>/dev/null)" = '{\rtf' ] || { cat "$work/convert.log"; fail "no RTF for $sample"; }
done
echo "installed layout checked"
