#!/usr/bin/env python3
"""EXPTABLE's RTF and HTML files checked from outside the engine.

Small table files (written with tools/fixtures/gen_table_fixtures.py's writer) are exported to RTF and
HTM by the engine in console mode in a scratch folder. Each file must equal its golden file
beside this script; beyond that, the HTML is parsed by Python's html.parser and every cell
text read back must be the PRI export's text of the same cell, and the RTF's cell texts
(split at \\cell) likewise. Then LibreOffice, started headless with HOME in a scratch
folder, reads them back: Writer turns every RTF into HTML that html5lib walks, Calc turns
every HTML file into CSV, and each cell must hold the PRI export's text of its line and
column (a merged cell its first column's, the columns it covers nothing). html5lib must find
no error in our HTML but the missing doctype. With QUORIN_BLESS=1 the golden files are
written instead.
Usage: richtext_check.py path/to/squor32
"""
import csv
import html.parser
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "fixtures"))
import gen_table_fixtures as gen  # noqa: E402
import html5lib  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def style(font="Arial", size=10.0, italic=0, bold=0, align=0, colour=0, back=0xFFFFFF,
          line=0, column=0):
    return dict(line=line, column=column, font=font, size=size, italic=italic, bold=bold,
                align=align, colour=colour, back=back)


def plain():
    """No style list: labels running on, a stored tag, escapes, bytes above 127."""
    t = gen.basic(1010)
    t.grid += [(8, 1, "Left label"), (9, 1, "x<BR/>y"), (10, 1, "caf\xe9 & <b> {\\}")]
    return t


def styled():
    """A style list with shared fonts, a ninth font, a right-aligned label, sizes at both
    bounds, borders, widths and heights (one of them 0)."""
    t = gen.basic(1017)
    t.grid += [(8, 1, "Right label"), (9, 1, "Left label")]
    t.styles = [style(font="Courier New")]
    fonts = ["F%d" % k for k in range(1, 10)]
    for k, font in enumerate(fonts):
        t.styles.append(style(font=font, line=3 + k // 4, column=2 + k % 4, colour=k * 0x10))
    t.styles.append(style(font="Arial", line=8, column=1, align=1, size=28.0, bold=1))
    t.styles.append(style(font="F1", line=9, column=1, size=6.0, italic=1,
                          back=0x00FF00))
    t.styles.sort(key=lambda s: (s["line"], s["column"]))
    t.borders = [(3, 2, 0, 15), (8, 3, 0, 1), (12, 6, 0, 8)]
    t.column_twips = [0] + [1200 + 10 * c for c in range(1, 51)]
    t.line_twips = [0, 300, 0] + [240] * 118
    return t


def narrow():
    """Column widths of 0 to 50 twips, narrower than one character, and line heights of 0 to
    120 twips, lower than one line: the widths of the columns in characters stand in for the
    widths, and the lines take the height of their text."""
    t = gen.basic(1017)
    t.styles = [style()]
    t.column_twips = list(range(51))
    t.line_twips = list(range(121))
    return t


TABLES = {"plain": plain, "styled": styled, "labels": gen.labels, "narrow": narrow}

SCRIPT = """SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1995Q4;
SERIES SALES = 1234.5, 2000, 2500.25, -300;
SERIES COSTS = 1000, 1100, 1200, 1300;
EXPTABLE <FORMAT=PRI> USING {name};
EXPTABLE <FORMAT=RTF> USING {name};
EXPTABLE <FORMAT=HTM> USING {name};
EXPTABLE <FORMAT=HTM BORDER ALIGN=CENTER BACK='pic "1".gif'> USING {name} FILE {name}B;
STOP;
"""


class Cells(html.parser.HTMLParser):
    """Rows of (text, colspan) of every TD."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.span = [], None, 1

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell, self.span = "", int(dict(attrs).get("colspan", "1"))
        elif tag == "br" and self.cell is not None:
            self.cell += "<BR/>"

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append((self.cell, self.span))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def rtf_rows(data):
    """Cell texts of the RTF, row by row, control words and groups taken out."""
    text = data.decode("latin-1")
    rows = []
    for row in text.split("\\row }")[:-1]:
        cells = []
        for line in row.split("\r\n"):
            if not line.endswith("\\cell }"):
                continue
            body = line[line.index("{") + 1:-len("\\cell }")]
            body = body[body.index(" ") + 1:]  # after the character formatting words
            body = re.sub(r"\\'([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), body)
            body = re.sub(r"\\([\\{}])", r"\1", body)
            cells.append(body)
        rows.append(cells)
    return rows


def words(text):
    """A cell text as a reader shows it: markup line breaks and runs of white space as one
    blank; a number without its thousands commas."""
    text = " ".join(text.replace("<BR/>", " ").replace("\u2006", " ").split())
    try:
        return repr(float(text.replace(",", "")))
    except ValueError:
        return text


def check_sizes(what, data, expected):
    """Every cell that holds text is at least one character of 10-point type wide (120
    twips), a cell's width being the step between its right edge and the one before, less
    the 24 twips between cells; no line has an exact height below one line of 10-point type
    (200 twips). Word processors draw a table narrower or lower than that as an empty page."""
    text = data.decode("latin-1")
    for height in re.findall(r"\\trrh(-?\d+)", text):
        check(int(height) >= 0 or int(height) <= -200,
              "%s: a line of exactly %s twips" % (what, -int(height)))
    rows = [[int(x) for x in re.findall(r"\\cellx(-?\d+)", row)]
            for row in text.split("\\row }")[:-1]]
    for r, (edges, want) in enumerate(zip(rows, expected), start=1):
        for c, (left, right) in enumerate(zip([0] + edges, edges)):
            if c < len(want) and want[c].strip():
                check(right - left - 24 >= 120, "%s line %d column %d: %d twips wide" %
                      (what, r, c + 1, right - left - 24))


def check_rows(what, rows, expected):
    """rows: lists of (text, span) as a reader gives them, against the PRI cell texts."""
    check(len(rows) == len(expected), "%s: %d rows, %d lines" % (what, len(rows), len(expected)))
    for r, (row, want) in enumerate(zip(rows, expected), start=1):
        c = 0
        for text, span in row:
            if c >= len(want):
                check(words(text) == "", "%s line %d: extra cell %r" % (what, r, text))
                c += span
                continue
            check(words(text) == words(want[c]),
                  "%s line %d column %d: %r, PRI %r" % (what, r, c + 1, text, want[c]))
            for covered in want[c + 1:c + span]:
                check(covered.strip() == "", "%s line %d: a merged cell covers %r" %
                      (what, r, covered))
            c += span
        check(c >= len(want), "%s line %d spans %d columns" % (what, r, c))


def soffice(args, folder):
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    run = subprocess.run(["soffice", "--headless"] + args, cwd=folder,
                         env=dict(os.environ, HOME=home), capture_output=True, timeout=240)
    check(run.returncode == 0, "soffice %s: status %d" % (args[0], run.returncode))


def read_back(outputs, expected):
    """LibreOffice reads every RTF and HTML file back, one call per format."""
    folder = tempfile.mkdtemp()
    try:
        for name, data in outputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        rtfs = sorted(n for n in outputs if n.endswith(".RTF"))
        htms = sorted(n for n in outputs if n.endswith(".HTM"))
        soffice(["--convert-to", "html:HTML (StarWriter)", "--outdir", "writer"] + rtfs, folder)
        soffice(["--infilter=HTML (StarCalc)", "--convert-to", "csv", "--outdir", "calc"] + htms,
                folder)
        for name in rtfs:
            path = os.path.join(folder, "writer", name[:-4] + ".html")
            if not os.path.exists(path):
                check(False, "Writer made nothing of " + name)
                continue
            doc = html5lib.parse(open(path, "rb"), namespaceHTMLElements=False)
            rows = [[("".join(td.itertext()), int(td.get("colspan", "1")))
                     for td in tr.findall("td")] for tr in doc.iter("tr")]
            check_rows("Writer's " + name, rows, expected[name])
        for name in htms:
            path = os.path.join(folder, "calc", name[:-4] + ".csv")
            if not os.path.exists(path):
                check(False, "Calc made nothing of " + name)
                continue
            text = open(path, "rb").read().decode("latin-1")
            rows = [[(field, 1) for field in row]
                    for row in csv.reader(io.StringIO(text, newline=""))]
            check_rows("Calc's " + name, rows, expected[name])
            parser = html5lib.HTMLParser(strict=False)
            parser.parse(outputs[name])
            errors = [e[1] for e in parser.errors]
            check(errors == ["expected-doctype-but-got-start-tag"],
                  "html5lib on %s: %r" % (name, errors))
    finally:
        shutil.rmtree(folder)


def main():
    engine = os.path.abspath(sys.argv[1])
    support = os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK")
    bless = os.environ.get("QUORIN_BLESS") == "1"
    outputs, expected = {}, {}
    for name, make in TABLES.items():
        work = tempfile.mkdtemp()
        try:
            os.mkdir(os.path.join(work, "support"))
            shutil.copy(support, os.path.join(work, "support"))
            with open(os.path.join(work, name + ".TBL"), "wb") as f:
                f.write(make().encode())
            run = subprocess.run([engine, "-c"], input=SCRIPT.format(name=name).encode(),
                                 cwd=work, env=dict(os.environ, APATH="support"),
                                 capture_output=True, timeout=120)
            check(run.returncode == 0, "engine exit status %d" % run.returncode)
            pri = open(os.path.join(work, name + ".PRI"), "rb").read().decode("latin-1")
            lines = [line.split("\t") for line in pri.split("\r\n")[:-1]]
            # The RTF table also reaches every cell of the border list.
            table = make()
            rtf_lines = [list(line) for line in lines]
            for line, column, _, _ in table.borders:
                rtf_lines += [[] for _ in range(line - len(rtf_lines))]
            width = max([len(line) for line in lines] + [c for _, c, _, _ in table.borders])
            rtf_lines = [line + [""] * (width - len(line)) for line in rtf_lines]
            for out in (name + ".RTF", name + ".HTM", name + "B.HTM"):
                path = os.path.join(work, out)
                if not os.path.exists(path):
                    check(False, "no " + out)
                    continue
                data = open(path, "rb").read()
                outputs[out] = data
                expected[out] = rtf_lines if out.endswith(".RTF") else lines
                golden = os.path.join(HERE, out)
                if bless:
                    open(golden, "wb").write(data)
                check(data == open(golden, "rb").read(), out + " differs from its golden file")
                check(all(line.endswith(b"\r") for line in data.split(b"\n")[:-1]),
                      out + ": lines end in CR LF")
            for out in (name + ".HTM", name + "B.HTM"):
                if out not in outputs:
                    continue
                parser = Cells()
                parser.feed(outputs[out].decode("latin-1"))
                check_rows(out, [[(t.replace("\xa0", " "), span) for t, span in row]
                                 for row in parser.rows], lines)
            if name + ".RTF" in outputs:
                check_sizes(name + ".RTF", outputs[name + ".RTF"], rtf_lines)
                rows = rtf_rows(outputs[name + ".RTF"])
                check_rows(name + ".RTF", [[(t, 1) for t in row] for row in rows], rtf_lines)
        finally:
            shutil.rmtree(work)
    read_back(outputs, expected)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
