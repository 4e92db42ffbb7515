#!/usr/bin/env bash
# tools/gallery.sh [OUT] [MESSAGE.eml ...]
#
# Renders messages both ways, for looking at them side by side: the RTF the
# program writes, through LibreOffice (headless) into a PNG of its first page,
# and the message's HTML body (a plain-text body shown as a mail reader shows
# it), through a headless Chromium with every host name unresolvable, into a
# PNG of the same page size. OUT/index.html shows the pairs. It is a tool for
# looking, not a test.
#
# Without messages it renders app/Samples/*.eml and tools/gallery/*.eml. OUT is
# build/gallery unless given. Run as root, it installs what it needs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

out=${1:-build/gallery}
shift || true
messages=("$@")
if ((${#messages[@]} == 0)); then
  messages=(app/Samples/*.eml tools/gallery/*.eml)
fi

packages=(libreoffice-writer-nogui chromium poppler-utils python3 fonts-liberation)
source tools/packages.sh
ensure_packages "${packages[@]}"

converter=build/convert/cli/quillmere-convert
if [ ! -x "$converter" ]; then
  echo "Build first (./run.sh or cmake --build build): $converter is missing." >&2
  exit 1
fi

mkdir -p "$out/rtf" "$out/html" "$out/png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LibreOffice and Chromium keep their profiles here, away from the user's.
export HOME="$work/home"
mkdir -p "$HOME"

# A4 at 96 pixels to the inch, as both sides are drawn; the HTML as one long
# page three A4 pages high.
width=794
height=1123

for message in "${messages[@]}"; do
  name=$(basename "$message" .eml)
  echo "== $name"
  "$converter" -o "$out/rtf" "$message" >/dev/null 2>&1 || echo "   the program failed on $message"
  # RTF: LibreOffice to PDF, its first three pages to PNG.
  rm -f "$out/png/$name"-rtf*.png
  soffice --headless --norestore --convert-to pdf --outdir "$work" "$out/rtf/$name.rtf" >/dev/null 2>&1 || true
  if [ -f "$work/$name.pdf" ]; then
    pdftoppm -r 96 -png -f 1 -l 3 "$work/$name.pdf" "$out/png/$name-rtf"
  else
    echo "   LibreOffice made no PDF of $name.rtf"
  fi
  # HTML: the body with its pictures inlined, one-inch margins like the page.
  python3 - "$message" "$out/html/$name.html" <<'PY'
import base64, email, email.policy, html, sys
message = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
body = message.get_body(preferencelist=('html', 'plain'))
page = '<style>body{margin:96px !important}</style>'
if body is None:
    text = ''
elif body.get_content_type() == 'text/html':
    text = body.get_content()
    for part in message.walk():
        cid = part.get('Content-ID')
        if cid and part.get_content_maintype() == 'image':
            data = base64.b64encode(part.get_payload(decode=True) or b'').decode()
            text = text.replace('cid:' + cid.strip('<> '), 'data:%s;base64,%s' % (part.get_content_type(), data))
    text = page + text
else:
    text = page + '<pre style="font-family:monospace;white-space:pre-wrap">%s</pre>' % html.escape(body.get_content())
open(sys.argv[2], 'w', encoding='utf-8').write('<meta charset="utf-8">' + text)
PY
  # No network: every host name fails to resolve, background requests are off.
  timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --host-resolver-rules="MAP * ~NOTFOUND" --disable-background-networking --no-first-run \
    --user-data-dir="$work/chromium" --window-size=$width,$((3 * height)) \
    --screenshot="$root/$out/png/$name-html.png" "file://$root/$out/html/$name.html" >/dev/null 2>&1 ||
    echo "   Chromium made no picture of $name"
done

python3 - "$out" "${messages[@]}" <<'PY'
import glob, html, os, sys
out, messages = sys.argv[1], sys.argv[2:]
rows = []
for message in messages:
    name = os.path.basename(message)[:-4]
    pages = sorted(glob.glob(os.path.join(out, 'png', glob.escape(name) + '-rtf-*.png')))
    rtf = ''.join('<img src="png/%s">' % html.escape(os.path.basename(p)) for p in pages)
    rows.append('<h2>%s</h2><div class=pair>'
                '<figure>%s<figcaption>RTF (LibreOffice), pages 1 to %d</figcaption></figure>'
                '<figure><img src="png/%s-html.png"><figcaption>HTML body (Chromium)</figcaption></figure>'
                '</div>' % (html.escape(message), rtf, len(pages), html.escape(name)))
page = ('<!doctype html><meta charset="utf-8"><title>Quillmere gallery</title>'
        '<style>body{font-family:sans-serif;background:#eee}.pair{display:flex;gap:16px}'
        'figure{margin:0;background:#fff;box-shadow:0 0 4px #999}img{width:794px;display:block;border-bottom:1px dashed #bbb}'
        'figcaption{padding:4px;font-size:13px}</style>'
        '<h1>RTF and HTML side by side</h1>' + ''.join(rows))
open(os.path.join(out, 'index.html'), 'w', encoding='utf-8').write(page)
PY
echo "Gallery: $out/index.html"
