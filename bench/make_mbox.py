#!/usr/bin/python3
"""Writes a generated mbox of COUNT messages to PATH: half HTML reports with
headings, links and a small table, half plain text with an escaped >From
line; each with its own subject and Message-ID. The benchmarks share it.

    bench/make_mbox.py COUNT PATH
"""
import sys

count, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    for i in range(1, count + 1):
        f.write(f"From sender{i % 97}@example.org Mon Jan  1 10:{i % 60:02d}:00 2024\n")
        f.write(f"From: Sender {i % 97} <sender{i % 97}@example.org>\nTo: archive@example.org\n")
        f.write(f"Subject: Weekly report {i}: figures and notes\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n")
        f.write(f"Message-ID: <m{i}@example.org>\nMIME-Version: 1.0\n")
        if i % 2:
            f.write("Content-Type: text/html; charset=utf-8\n\n<html><body><h2>Report</h2>")
            f.write("".join(f"<p>Line {k} of the report, with <b>bold</b> and <a href='https://example.org/{k}'>a link</a>.</p>" for k in range(12)))
            f.write("<table border=1><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table></body></html>\n\n")
        else:
            f.write("Content-Type: text/plain; charset=utf-8\n\n")
            f.write("".join(f"Line {k} of the plain report.\n" for k in range(20)))
            f.write(">From the archive, an escaped line.\n\n")
