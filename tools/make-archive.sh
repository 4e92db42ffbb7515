#!/usr/bin/env bash
# Writes a generated archive for trying and measuring batch runs:
#   tools/make-archive.sh FOLDER FILES MESSAGES
# FILES message files under FOLDER/files/ (in subfolders of 100) and one mbox,
# FOLDER/box.mbox, of MESSAGES messages. Every message has a date, so its
# documents are the same bytes on every run.
set -euo pipefail
folder=$1 files=$2 messages=$3
mkdir -p "$folder/files"
/usr/bin/python3 - "$folder" "$files" "$messages" <<'PY'
import os, sys
folder, files, messages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def message(n, kind):
    day = 1 + n % 28
    body = "".join(f"<p>Paragraph {p} of {kind} message {n}: the figures for week {p} are in.</p>" for p in range(1 + n % 7))
    return (f"From: Sender {n} <s{n}@example.org>\nTo: team@example.org\n"
            f"Subject: {kind.capitalize()} message {n}\nDate: Mon, {day} Jan 2024 10:{n % 60:02d}:00 +0000\n"
            f"Message-ID: <{kind}-{n}@example.org>\nContent-Type: text/html; charset=utf-8\n\n"
            f"<html><body>{body}<table border=1><tr><td>{n}</td><td>{n * 7}</td></tr></table></body></html>\n")

for n in range(1, files + 1):
    sub = os.path.join(folder, "files", f"{n // 100:03d}")
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, f"m{n:05d}.eml"), "w") as f:
        f.write(message(n, "filed"))
with open(os.path.join(folder, "box.mbox"), "w") as f:
    for n in range(1, messages + 1):
        f.write(f"From s{n}@example.org Mon Jan  1 10:00:00 2024\n" + message(n, "boxed") + "\n")
PY
