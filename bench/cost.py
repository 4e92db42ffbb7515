#!/usr/bin/python3
"""What a message costs, in one run and for the same messages.

1. The shared corpus, every format: CPU seconds (user + system, the workers
   included) per message of quillmere-convert with one worker, the best of a
   few interleaved rounds; LibreOffice's and pandoc's for the same messages
   where they are installed, and the ratios. The peers cannot read mail: they
   get each message as the HTML document quillmere-convert makes of it, so
   their figures leave out reading MIME altogether.
2. The growth table: messages that once took minutes or gigabytes, at two or
   three sizes, per format: wall and CPU seconds, peak memory of the largest
   process, the result's size and whether it was converted.

    bench/cost.py [--corpus DIR] [--rounds N] [--no-peers] [--no-growth] [--quick]

--quick keeps the smaller sizes of the growth table only. Nothing here is a
test: it prints figures.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
CLI = ROOT / "build" / "convert" / "cli" / "quillmere-convert"
FORMATS = ["rtf", "pdf", "odt", "docx", "html", "txt"]


def run(argv, **kw):
    """Runs argv; returns (exit status, wall s, cpu s, peak MB) with every
    descendant the program waited for counted in."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def corpus_copy(corpus, folder):
    """The corpus's messages in one folder under unique names."""
    folder.mkdir(parents=True)
    paths = sorted(p for p in corpus.rglob("*.eml") if p.is_file())
    for i, path in enumerate(paths):
        shutil.copyfile(path, folder / f"{i:04d}-{path.name}")
    return sorted(folder.iterdir())


def quillmere_corpus(messages, work, rounds):
    listing = work / "list"
    listing.write_text("".join(f"{m}\n" for m in messages))
    best = {}
    for _ in range(rounds):
        for fmt in FORMATS:
            out = work / f"q-{fmt}"
            shutil.rmtree(out, ignore_errors=True)
            _, _, cpu, _ = run([str(CLI), "-q", "-j1", "--timeout", "0", "--format", fmt,
                                "--files-from", str(listing), "-o", str(out)])
            best[fmt] = min(best.get(fmt, cpu), cpu)
    return best


def libreoffice(htmls, work, rounds):
    soffice = shutil.which("soffice")
    if not soffice:
        return None
    profile = work / "lo-profile"
    env = dict(os.environ, SAL_USE_VCLPLUGIN="svp")
    base = [soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--norestore"]
    # The first start makes the profile; it is not counted.
    run(base + ["--convert-to", "txt", "--outdir", str(work / "lo-warm"), str(htmls[0])], env=env)
    best = {}
    for _ in range(rounds):
        for fmt in ["rtf", "pdf", "odt", "docx"]:
            out = work / f"lo-{fmt}"
            shutil.rmtree(out, ignore_errors=True)
            _, _, cpu, _ = run(base + ["--convert-to", fmt, "--outdir", str(out)] + [str(h) for h in htmls], env=env)
            best[fmt] = min(best.get(fmt, cpu), cpu)
    return best


def pandoc(htmls, work, rounds):
    program = shutil.which("pandoc")
    if not program:
        return None
    best = {}
    for _ in range(rounds):
        for fmt in ["rtf", "odt", "docx"]:
            out = work / f"pd-{fmt}"
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()
            total = 0.0
            for h in htmls:
                _, _, cpu, _ = run([program, "-f", "html", "-t", fmt, "-s", "-o", str(out / (h.stem + "." + fmt)), str(h)])
                total += cpu
            best[fmt] = min(best.get(fmt, total), total)
    return best


def corpus_section(args, work):
    messages = corpus_copy(args.corpus, work / "in")
    n = len(messages)
    print(f"== The shared corpus: {n} messages, CPU per message (best of {args.rounds} rounds)")
    ours = quillmere_corpus(messages, work, args.rounds)
    htmls = sorted((work / "q-html").glob("*.html"))
    peers = {}
    if not args.no_peers:
        peers["LibreOffice"] = libreoffice(htmls, work, args.rounds)
        peers["pandoc"] = pandoc(htmls, work, args.rounds)
    header = f"{'format':8}{'Quillmere':>14}{'msg/CPU-s':>11}{'× rtf':>7}"
    names = [p for p, v in peers.items() if v is not None]
    for p in names:
        header += f"{p:>14}{'ours/theirs':>13}"
    print(header)
    for fmt in FORMATS:
        ms = ours[fmt] / n * 1000
        line = f"{fmt:8}{ms:11.2f} ms{n / ours[fmt]:11.0f}{ours[fmt] / ours['rtf']:7.2f}"
        for p in names:
            theirs = peers[p].get(fmt)
            if theirs is None:
                line += f"{'-':>14}{'-':>13}"
            else:
                line += f"{theirs / len(htmls) * 1000:11.2f} ms{ours[fmt] / theirs * 100:12.1f}%"
        print(line)
    for p, v in peers.items():
        if v is None:
            print(f"({p} is not installed)")
    print("(one process start-up of each program is counted in; the peers read the HTML results,"
          " not the messages)")


# The growth table's messages.

def headers(content_type):
    return ("From: Bench <bench@example.org>\r\nTo: Team <team@example.org>\r\nSubject: growth\r\n"
            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: "
            + content_type + "\r\n\r\n").encode()


# Each maker writes its message to a file piece by piece, in a process of its
# own: a child's peak memory counts what its parent held when it started.

def long_word(size, out):
    out.write(headers("text/plain; charset=us-ascii"))
    for _ in range(size // 100_000):
        out.write(b"x" * 100_000)
    out.write(b"\r\n")


def paragraphs(count, out):
    p = b"<p>Paragraph with <b>bold</b> and <i>italic</i> words and <a href=\"https://example.org/\">a link</a>.</p>\n"
    out.write(headers("text/html; charset=utf-8") + b"<html><body>")
    for _ in range(count // 1000):
        out.write(p * 1000)
    out.write(b"</body></html>\r\n")


def spans(rows, out):
    row = b"<tr>" + b"<td colspan=1000 rowspan=1000>x</td>" * 100 + b"</tr>"
    out.write(headers("text/html; charset=utf-8") + b"<table>" + row * rows + b"</table>\r\n")


def empty_parts(count, out):
    out.write(headers('multipart/mixed; boundary="b"'))
    for _ in range(count // 1000):
        out.write(b"--b\r\n\r\n" * 1000)
    out.write(b"--b--\r\n")


def tag_dense(size, out):
    unit = b"<span><b>w</b></span> "
    out.write(headers("text/html; charset=utf-8") + b"<html><body>")
    for _ in range(size // len(unit) // 1000):
        out.write(unit * 1000)
    out.write(b"</body></html>\r\n")


def sections(size, out):
    """Tag-dense HTML as newsletters and reports have it: sections of a heading,
    a paragraph with a link, a list and a small table."""
    out.write(headers("text/html; charset=utf-8") + b"<html><body>")
    written = 0
    n = 0
    while written < size:
        chunk = []
        for _ in range(1000):
            n += 1
            chunk.append(f"<h2>Section {n}</h2>\n<p>Words of the section with <a href=\"https://example.org/page/{n}\">a link</a>"
                         f" and <b>bold</b> ones.</p>\n<ul><li>first item</li><li>second <i>item</i></li></ul>\n"
                         f"<table border=\"1\"><tr><th>Name</th><th>Value</th></tr><tr><td>alpha</td><td>{n}</td></tr></table>\n")
        data = "".join(chunk).encode()
        out.write(data)
        written += len(data)
    out.write(b"</body></html>\r\n")


def attachment(size, out):
    import base64
    encoded = base64.encodebytes(os.urandom(57 * 1024)).replace(b"\n", b"\r\n")
    out.write(headers('multipart/mixed; boundary="b"') + b"--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
              b"--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
              b"Content-Transfer-Encoding: base64\r\n\r\n")
    for _ in range(max(1, size // (57 * 1024))):
        out.write(encoded)
    out.write(b"--b--\r\n")


GROWTH = [
    # (name, maker, sizes (small ones first), size label, formats)
    ("one unbroken word", long_word, [100_000, 1_000_000, 10_000_000], "bytes", ["rtf", "pdf", "odt"]),
    ("paragraphs", paragraphs, [5_000, 80_000, 400_000], "paragraphs", ["rtf", "pdf"]),
    ("spans 1000×1000", spans, [5, 10, 20], "rows of 100 cells", ["rtf", "pdf", "odt"]),
    ("empty MIME parts", empty_parts, [100_000, 1_000_000], "parts", ["rtf", "pdf"]),
    ("tag-dense HTML", tag_dense, [5_000_000, 50_000_000], "bytes", ["rtf", "odt", "pdf"]),
    ("sections of tag-dense HTML", sections, [5_000_000, 20_000_000, 50_000_000], "bytes", ["rtf", "txt", "pdf"]),
    ("attachment", attachment, [20_000_000, 200_000_000], "bytes", ["rtf", "pdf"]),
]


def growth_section(args, work):
    print()
    print("== The growth table (one message each; quillmere-convert -j1, time limit per message 600 s)")
    print(f"{'message':42}{'format':>7}{'input MB':>10}{'wall s':>9}{'CPU s':>8}{'peak MB':>9}{'result MB':>11}  status")
    folder = work / "growth"
    folder.mkdir()
    for name, maker, sizes, unit, formats in GROWTH:
        if args.quick:
            sizes = sizes[:2] if len(sizes) > 2 else sizes[:1]
        for size in sizes:
            message = folder / "message.eml"
            subprocess.run([sys.executable, __file__, "--make", maker.__name__, str(size), str(message)], check=True)
            mb = message.stat().st_size / 1e6
            for fmt in formats:
                out = folder / "out"
                shutil.rmtree(out, ignore_errors=True)
                status, wall, cpu, peak = run([str(CLI), "-q", "-j1", "--timeout", "600", "--format", fmt,
                                               "-o", str(out), str(message)])
                results = list(out.glob("*")) if out.exists() else []
                result_mb = sum(r.stat().st_size for r in results) / 1e6
                label = f"{name}, {size:,} {unit}"
                print(f"{label:42}{fmt:>7}{mb:10.1f}{wall:9.2f}{cpu:8.2f}{peak:9.0f}{result_mb:11.1f}  "
                      + ("converted" if status == 0 else f"failed ({status})"), flush=True)
            message.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", type=pathlib.Path, default=ROOT.parent / "shared" / "corpus")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--no-growth", action="store_true")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--make", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.make:
        maker, size, path = args.make
        with open(path, "wb") as out:
            globals()[maker](int(size), out)
        return
    if not CLI.exists():
        sys.exit(f"{CLI} is missing: build first (./test.sh)")
    with tempfile.TemporaryDirectory(prefix="quillmere-cost-") as temp:
        work = pathlib.Path(temp)
        if args.corpus.is_dir():
            corpus_section(args, work)
        else:
            print(f"(no corpus at {args.corpus})")
        if not args.no_growth:
            growth_section(args, work)


if __name__ == "__main__":
    main()
