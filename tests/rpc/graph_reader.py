"""An independent reader of the graph request texts that GRAPH sends its client, written from
the renderer's lexical rules: words up to a blank (at most 19 characters, found in the keyword
table in any case), texts between a delimiter of their own, numbers, file names up to a blank
and fields up to ";". It reads a single request the way the renderer's single-graph reader
does and gives back what it found, clause by clause, and its result code; the graph file is
not looked for and nothing is drawn.
"""

import re

KEYWORDS = [
    "SCREEN", "GRAPH", "USING", "TITLE", "SUBTITLE", "FOOTNOTE", "XAXIS", "YAXIS", "YRAXIS",
    "PLOT", "PLOTFILE", "ROTATE", "LANDSCAP", "VIEWPORT", "Y1", "X2", "Y2", "SIZE", "BY",
    "OUTPDEST", "PRINTNO", "OUTPFILE", "ELEMENT", "CAPTION", "TYPE", "<", ">", "SCROLL", "HOLD",
    "DISPLAY", "PRINT", "CAPTURE", "SAVEFILE", "HEADER", "FOOTER", "HORIZONTAL", "VERTICAL",
    "LEFT", "RIGHT", "MIDDLE", "HALF", "THIRD", "WHOLE", "TOP", "BOTTOM", "WINDOW", "FREQUENCY",
    "PERIOD", "BOX", "YES", "NO", "A", "S", "Q", "B", "M", "T", "W", "D", "SUBHEADER", "FONTSIZE",
    "FONT", "SIZEMULT", "ORIENTATION", "LANDSCAPE", "PORTRAIT", "BOLD", "ITALIC", "UNDERLINE",
]
assert len(KEYWORDS) == 69
UNKNOWN = 69
END = 70
WHITE = " \t\n\r\v\f"
NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?")


class Stream:
    def __init__(self, request):
        self.s = request
        self.i = 0
        self.failed = False

    def skip_white(self):
        while self.i < len(self.s) and self.s[self.i] in WHITE:
            self.i += 1

    def word(self):
        """The number of the next word and the word itself."""
        if self.failed:
            return END, ""
        self.skip_white()
        if self.i >= len(self.s):
            return END, ""
        start = self.i
        while self.i < len(self.s) and self.s[self.i] != " " and self.i - start < 19:
            self.i += 1
        w = self.s[start:self.i]
        if self.i < len(self.s) and self.s[self.i] == " ":
            self.i += 1
        upper = w.upper()
        return (KEYWORDS.index(upper) if upper in KEYWORDS else UNKNOWN), w

    def text(self, most=255):
        """A text between a delimiter of its own; None when it can't be read."""
        if self.failed:
            return None
        self.skip_white()
        if self.i >= len(self.s):
            self.failed = True
            return None
        delimiter = self.s[self.i]
        self.i += 1
        start = self.i
        while self.i < len(self.s) and self.s[self.i] != delimiter and self.i - start < most:
            self.i += 1
        t = self.s[start:self.i]
        if self.i < len(self.s) and self.s[self.i] == delimiter:
            self.i += 1
        return t

    def number(self):
        if self.failed:
            return None
        self.skip_white()
        m = NUMBER.match(self.s, self.i)
        if not m:
            self.failed = True
            return None
        self.i = m.end()
        return float(m.group(0)) if re.search(r"[.eE]", m.group(0)) else int(m.group(0))

    def to_blank(self, most=254):
        start = self.i
        while self.i < len(self.s) and self.s[self.i] != " " and self.i - start < most:
            self.i += 1
        return self.s[start:self.i]

    def skip_field(self):
        end = self.s.find(";", self.i)
        self.i = len(self.s) if end < 0 else end + 1

    def field(self, most):
        end = self.s.find(";", self.i)
        end = len(self.s) if end < 0 else end
        f = self.s[self.i:end][:most]
        self.i = min(end + 1, len(self.s))
        return f


def read_single(request):
    """Reads a single graph request: (result, clauses, output record)."""
    st = Stream(request)
    clauses = []
    out = {"Display": 1, "Print": 0, "ToFile": 0, "OutputFile": "", "HoldSeconds": -1,
           "Width": 0.0, "Height": 0.0, "Orientation": 1, "graph": "QUORIN.GRA"}
    n, w = st.word()
    if n == 0:
        st.skip_field()
        st.skip_field()
        third = st.field(2)
        hold = st.number()
        out["HoldSeconds"] = hold if third and third[0] >= "2" else -1
        clauses.append(("SCREEN", third, hold))
        n, w = st.word()
    if n == 1:
        st.skip_white()
        for _ in range(8):
            st.skip_field()
        # The name ends at ";": the values after it are not part of it.
        out["graph"] = st.to_blank().split(";")[0]
        clauses.append(("GRAPH", out["graph"]))
        n, w = st.word()
    if n == 2:
        st.skip_white()
        if st.i < len(st.s) and st.s[st.i] in "'\"":
            quote = st.s[st.i]
            st.i += 1
            end = st.s.find(quote, st.i)
            end = len(st.s) if end < 0 else end
            out["graph"] = st.s[st.i:end]
            st.i = min(end + 1, len(st.s))
        else:
            out["graph"] = st.to_blank()
        clauses.append(("USING", out["graph"]))
        n, w = st.word()
    while 3 <= n <= 21:
        key = KEYWORDS[n]
        if key in ("TITLE", "SUBTITLE", "FOOTNOTE", "XAXIS", "YAXIS", "YRAXIS"):
            t = st.text()
            if t is None:
                return -2, clauses, out
            clauses.append((key, t))
        elif key == "ROTATE":
            v = st.number()
            if v:
                out["Orientation"] = 2
            clauses.append((key, v))
        elif key in ("SIZE", "BY"):
            v = st.number()
            out["Width" if key == "SIZE" else "Height"] = v
            clauses.append((key, v))
        elif key == "OUTPDEST":
            d = st.number()
            out["Print"] = int(d == 1)
            out["ToFile"] = int(d == 2)
            clauses.append((key, d))
        elif key == "OUTPFILE":
            st.skip_white()
            out["OutputFile"] = st.to_blank()
            clauses.append((key, out["OutputFile"]))
        else:
            clauses.append((key, st.word()[1]))
        n, w = st.word()
    if n == 22:
        while True:
            expression = st.text()
            if expression is None:
                return -3, clauses, out
            caption = ""
            words = []
            n, w = st.word()
            while True:
                if n == 23:
                    caption = st.text()
                    if caption is None:
                        return -4, clauses, out
                elif n == 24:
                    words.append(st.word()[1])
                else:
                    break
                n, w = st.word()
            clauses.append(("ELEMENT", expression, caption) + tuple(words))
            if n != 22:
                break
    if n == END:
        return 0, clauses, out
    return -1, clauses, out


def read_words(request):
    """Words and texts of a request read with the same rules, for the batch form: each word
    known to the table as itself, a text after TITLE and the other text words."""
    st = Stream(request)
    items = []
    texts = {"TITLE", "SUBTITLE", "FOOTNOTE", "XAXIS", "YAXIS", "YRAXIS", "ELEMENT", "CAPTION",
             "HEADER", "SUBHEADER", "FOOTER"}
    while True:
        n, w = st.word()
        if n == END:
            return items
        items.append(w)
        if w.upper() in texts:
            items.append(st.text())


# The reader's own cases, from the renderer's rules, so that a fault of this transcription
# does not pass for one of the engine.
SELF_CASES = [
    ("", 0, [], {"HoldSeconds": -1, "Orientation": 1, "graph": "QUORIN.GRA"}),
    ("SCREEN 1;0;1;30 ", 0, [("SCREEN", "1", 30)], {"HoldSeconds": -1}),
    ("SCREEN 1;0;2;30 ", 0, [("SCREEN", "2", 30)], {"HoldSeconds": 30}),
    ('USING "MY GRAPH" ', 0, [("USING", "MY GRAPH")], {"graph": "MY GRAPH"}),
    ("title |Exports, 1999| ", 0, [("TITLE", "Exports, 1999")], {}),
    ("ELEMENT 'GDP' CAPTION 'Output' ELEMENT 'CPI' ", 0,
     [("ELEMENT", "GDP", "Output"), ("ELEMENT", "CPI", "")], {}),
    ("ELEMENT 'GDP' TITLE 'x' ", -1, [("ELEMENT", "GDP", "")], {}),
    ("TITLE", -2, [], {}),
    ("SIZE BIG TITLE 'x' ", 0, [("SIZE", None)], {}),
    ("OUTPDEST 2 OUTPFILE A.WMF ", 0, [("OUTPDEST", 2), ("OUTPFILE", "A.WMF")],
     {"ToFile": 1, "OutputFile": "A.WMF"}),
]


def self_check():
    for request, result, clauses, fields in SELF_CASES:
        got = read_single(request)
        assert got[0] == result and got[1] == clauses, (request, got)
        for k, v in fields.items():
            assert got[2][k] == v, (request, k, got[2])
