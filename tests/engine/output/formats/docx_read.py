#!/usr/bin/python3
"""Reads .docx files with python-docx, for the tests; never the writer's own code.

docx_read.py FILE
    prints what the document holds as JSON: core properties, page, and the body
    as paragraphs (text, list marker, paragraph and run properties, links,
    pictures) and tables (grid, cells with their spans, shading and borders).
docx_read.py --words FOLDER
    for each X.docx in FOLDER and below, compares its words with those of X.txt (the text
    result of the same message, with what XML cannot hold taken out) and prints
    one line per document that differs; exit status 1 when any does.
docx_read.py --office FOLDER
    by hand, where LibreOffice is installed: each X.docx in FOLDER and below
    opened by LibreOffice (soffice --headless) and saved as text, its words
    compared with the words python-docx reads (pictures' alternative texts
    left out: LibreOffice's text has none); one line per document that differs
    or does not open.

Lengths are in twips (EMU for pictures), font sizes in half points. List
markers are made from numbering.xml, counted as a word processor counts them.
"""
import json
import os
import re
import sys

import docx
from docx.oxml.ns import qn
from docx.table import Table
from docx.text.paragraph import Paragraph
from docx.text.run import Run

W_P, W_TBL, W_R, W_HYPERLINK = qn("w:p"), qn("w:tbl"), qn("w:r"), qn("w:hyperlink")
R_ID, R_EMBED = qn("r:id"), qn("r:embed")
WP_DOCPR = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}docPr"
WP_EXTENT = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}extent"
A_BLIP = "{http://schemas.openxmlformats.org/drawingml/2006/main}blip"


def twips(length):
    return None if length is None else round(length / 635)


def attr(element, name):
    return None if element is None else element.get(qn(name))


def borders(parent):
    """{side: {val, sz, space, color}} of a w:pBdr, w:tblBorders or w:tcBorders."""
    if parent is None:
        return {}
    found = {}
    for side in parent:
        found[side.tag.split("}")[1]] = {k: attr(side, "w:" + k) for k in ("val", "sz", "space", "color")}
    return found


def roman(n):
    out = ""
    for value, text in ((1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"), (90, "xc"), (50, "l"),
                        (40, "xl"), (10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")):
        while n >= value:
            out, n = out + text, n - value
    return out


def letters(n):
    out = ""
    while n > 0:
        out, n = chr(ord("a") + (n - 1) % 26) + out, (n - 1) // 26
    return out


FORMATS = {"decimal": str, "lowerLetter": letters, "upperLetter": lambda n: letters(n).upper(),
           "lowerRoman": roman, "upperRoman": lambda n: roman(n).upper()}


class Numbering:
    """Renders list markers: one counter per list and level, as word processors count."""

    def __init__(self, document):
        self.levels = {}
        self.counters = {}
        try:
            root = document.part.numbering_part.element
        except (KeyError, NotImplementedError):
            return
        abstract = {}
        for a in root.findall(qn("w:abstractNum")):
            abstract[attr(a, "w:abstractNumId")] = {
                int(attr(l, "w:ilvl")): (attr(l.find(qn("w:numFmt")), "w:val"), attr(l.find(qn("w:lvlText")), "w:val"),
                                         int(attr(l.find(qn("w:start")), "w:val") or 1))
                for l in a.findall(qn("w:lvl"))}
        for num in root.findall(qn("w:num")):
            self.levels[attr(num, "w:numId")] = abstract.get(attr(num.find(qn("w:abstractNumId")), "w:val"), {})

    def marker(self, num_id, level):
        fmt, text, start = self.levels.get(num_id, {}).get(level, ("decimal", "%1.", 1))
        counters = self.counters.setdefault(num_id, {})
        counters[level] = counters.get(level, start - 1) + 1
        for deeper in [l for l in counters if l > level]:
            del counters[deeper]
        if fmt == "bullet":
            return text
        return re.sub(r"%(\d)", lambda m: FORMATS.get(fmt, str)(counters.get(int(m.group(1)) - 1, start)), text)


class Reader:
    def __init__(self, path):
        self.document = docx.Document(path)
        self.part = self.document.part
        self.numbering = Numbering(self.document)

    def run(self, r, link, paragraph):
        run = Run(r, paragraph)
        font = run.font
        rpr = r.rPr
        shading = None if rpr is None else rpr.find(qn("w:shd"))
        out = {"text": "", "bold": bool(font.bold), "italic": bool(font.italic), "strike": bool(font.strike),
               "underline": None if font.underline is None else str(font.underline),
               "caps": bool(font.all_caps), "smallCaps": bool(font.small_caps), "font": font.name,
               "size": None if font.size is None else round(font.size.pt * 2),
               "color": None if font.color.rgb is None else str(font.color.rgb),
               "shading": attr(shading, "w:fill"),
               "vertAlign": attr(None if rpr is None else rpr.find(qn("w:vertAlign")), "w:val"),
               "link": link, "pictures": []}
        for child in r:
            if child.tag == qn("w:t"):
                out["text"] += child.text or ""
            elif child.tag == qn("w:tab"):
                out["text"] += "\t"
            elif child.tag == qn("w:br"):
                out["text"] += "\n"
            elif child.tag == qn("w:drawing"):
                out["pictures"].append(self.picture(child))
        return out

    def picture(self, drawing):
        doc_pr = drawing.find(".//" + WP_DOCPR)
        extent = drawing.find(".//" + WP_EXTENT)
        blip = drawing.find(".//" + A_BLIP)
        image = self.part.related_parts[blip.get(R_EMBED)]
        return {"id": doc_pr.get("id"), "descr": doc_pr.get("descr"), "cx": int(extent.get("cx")),
                "cy": int(extent.get("cy")), "partname": str(image.partname), "content_type": image.content_type,
                "bytes": image.blob.hex()}

    def paragraph(self, p):
        paragraph = Paragraph(p, self.document._body)
        fmt = paragraph.paragraph_format
        ppr = p.pPr
        runs = []
        for child in p:
            if child.tag == W_R:
                runs.append(self.run(child, None, paragraph))
            elif child.tag == W_HYPERLINK:
                rel = self.part.rels[child.get(R_ID)]
                target = rel.target_ref if rel.is_external else None
                runs.extend(self.run(r, target, paragraph) for r in child.findall(W_R))
        marker = level = None
        num_pr = None if ppr is None else ppr.find(qn("w:numPr"))
        if num_pr is not None:
            level = int(attr(num_pr.find(qn("w:ilvl")), "w:val"))
            marker = self.numbering.marker(attr(num_pr.find(qn("w:numId")), "w:val"), level)
        spacing = None if ppr is None else ppr.find(qn("w:spacing"))
        first = fmt.first_line_indent
        return {"kind": "p", "text": "".join(r["text"] for r in runs), "marker": marker, "level": level,
                "align": None if fmt.alignment is None else str(fmt.alignment).split(" ")[0],
                "left": twips(fmt.left_indent), "right": twips(fmt.right_indent), "first": twips(first),
                "before": twips(fmt.space_before), "after": twips(fmt.space_after),
                "line": attr(spacing, "w:line"), "lineRule": attr(spacing, "w:lineRule"),
                "keepLines": bool(fmt.keep_together), "pageBreakBefore": bool(fmt.page_break_before),
                "borders": borders(None if ppr is None else ppr.find(qn("w:pBdr"))),
                "shading": attr(None if ppr is None else ppr.find(qn("w:shd")), "w:fill"),
                "runs": runs}

    def blocks(self, parent):
        out = []
        for child in parent:
            if child.tag == W_P:
                out.append(self.paragraph(child))
            elif child.tag == W_TBL:
                out.append(self.table(child))
        return out

    def table(self, tbl):
        tbl_pr = tbl.tblPr
        rows = []
        for tr in tbl.findall(qn("w:tr")):
            cells = []
            for tc in tr.findall(qn("w:tc")):
                tc_pr = tc.tcPr
                v_merge = None if tc_pr is None else tc_pr.find(qn("w:vMerge"))
                cells.append({
                    "width": int(attr(tc_pr.find(qn("w:tcW")), "w:w")) if tc_pr is not None and
                    tc_pr.find(qn("w:tcW")) is not None else None,
                    "span": tc.grid_span,
                    "vMerge": None if v_merge is None else (attr(v_merge, "w:val") or "continue"),
                    "shading": attr(None if tc_pr is None else tc_pr.find(qn("w:shd")), "w:fill"),
                    "borders": borders(None if tc_pr is None else tc_pr.find(qn("w:tcBorders"))),
                    "vAlign": attr(None if tc_pr is None else tc_pr.find(qn("w:vAlign")), "w:val"),
                    "blocks": self.blocks(tc)})
            tr_pr = tr.find(qn("w:trPr"))
            rows.append({"header": tr_pr is not None and tr_pr.find(qn("w:tblHeader")) is not None, "cells": cells})
        # python-docx's own view must agree: every row as wide as the grid.
        table = Table(tbl, self.document._body)
        return {"kind": "table", "grid": [int(attr(c, "w:w")) for c in tbl.tblGrid.findall(qn("w:gridCol"))],
                "width": attr(tbl_pr.find(qn("w:tblW")), "w:w"),
                "align": attr(tbl_pr.find(qn("w:jc")), "w:val"),
                "indent": attr(tbl_pr.find(qn("w:tblInd")), "w:w"),
                "borders": borders(tbl_pr.find(qn("w:tblBorders"))),
                "cellsPerRow": [len(row.cells) for row in table.rows],
                "rows": rows}

    def dump(self):
        core = self.document.core_properties
        section = self.document.sections[-1]
        return {"core": {"title": core.title, "author": core.author,
                         "created": None if core.created is None else core.created.strftime("%Y-%m-%dT%H:%M:%SZ")},
                "page": {k: twips(getattr(section, k)) for k in
                         ("page_width", "page_height", "left_margin", "right_margin", "top_margin", "bottom_margin")},
                "blocks": self.blocks(self.document.element.body)}


def text_of(blocks, pictures=True):
    """The document's text as the text result lays it out, for comparing words."""
    out = []
    for block in blocks:
        if block["kind"] == "p":
            line = (block["marker"] + " ") if block["marker"] else ""
            for run in block["runs"]:
                line += run["text"]
                if pictures:
                    line += "".join(p["descr"] or "" for p in run["pictures"])
            out.append(line)
        else:
            for row in block["rows"]:
                out.append("\t".join(text_of(cell["blocks"], pictures) for cell in row["cells"]))
    return "\n".join(out)


BULLETS = re.compile("[\u2022\u25e6\u25aa\u25ab\u25a0\u25a1\u2023\u2043]")
XML_FORBIDDEN = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]")


def documents_in(folder):
    return sorted(os.path.relpath(os.path.join(root, n), folder) for root, _, files in os.walk(folder)
                  for n in files if n.endswith(".docx"))


def compare_words(folder):
    differing = 0
    names = documents_in(folder)
    for name in names:
        base = os.path.join(folder, name[:-5])
        try:
            words = text_of(Reader(base + ".docx").dump()["blocks"]).split()
        except Exception as error:  # a document python-docx cannot open
            print(f"{name}: cannot be read: {error!r}")
            differing += 1
            continue
        with open(base + ".txt", encoding="utf-8", errors="surrogatepass") as f:
            expected = XML_FORBIDDEN.sub("", f.read()).split()
        if words != expected:
            at = next((i for i, (a, b) in enumerate(zip(words, expected)) if a != b), min(len(words), len(expected)))
            print(f"{name}: word {at}: {' '.join(words[at:at + 6])!r} instead of {' '.join(expected[at:at + 6])!r}"
                  f" ({len(words)} words, {len(expected)} expected)")
            differing += 1
    print(f"{len(names)} documents, {differing} differ")
    return 1 if differing else 0


def compare_office(folder):
    import subprocess
    import tempfile
    names = documents_in(folder)
    differing = 0
    with tempfile.TemporaryDirectory() as out:
        # One LibreOffice run per folder: its results are named after the documents.
        for sub in sorted({os.path.dirname(n) for n in names}):
            files = [os.path.join(folder, n) for n in names if os.path.dirname(n) == sub]
            subprocess.run(["soffice", "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                            os.path.join(out, sub)] + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in names:
            text = os.path.join(out, name[:-5] + ".txt")
            if not os.path.exists(text):
                print(f"{name}: LibreOffice cannot open it")
                differing += 1
                continue
            # LibreOffice's text shows a bullet of its own choosing.
            with open(text, encoding="utf-8-sig") as f:
                words = BULLETS.sub("\u2022", f.read()).split()
            expected = BULLETS.sub("\u2022", text_of(Reader(os.path.join(folder, name)).dump()["blocks"],
                                                     pictures=False)).split()
            if words != expected:
                at = next((i for i, (a, b) in enumerate(zip(words, expected)) if a != b), min(len(words), len(expected)))
                print(f"{name}: word {at}: {' '.join(words[at:at + 6])!r} instead of {' '.join(expected[at:at + 6])!r}")
                differing += 1
    print(f"{len(names)} documents, {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--words":
        sys.exit(compare_words(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--office":
        sys.exit(compare_office(sys.argv[2]))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    json.dump(Reader(sys.argv[1]).dump(), sys.stdout, ensure_ascii=False)
