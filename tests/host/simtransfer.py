"""The simulated host's side of the transfers and remote commands: R (objects sent to the
host), S (objects asked of it), U and D (files both ways), I (its index), B (its banks) and
X (a system command, answered from a table and never run).

Objects are taken apart field by field from the layouts of the host protocol and kept as
the list of fields read, so that what goes back is what came, written again by this
module's own writer; series are also kept as numbers, to be cut to a PERIOD asked for and
shown in the transcript.
"""

import fnmatch
import os
import struct

NA_SINGLE = struct.unpack("<f", struct.pack("<f", 1.0e15))[0]
DOCUMENT_TYPES = {3, 5, 9, 13, 15, 29}
TYPE_WORDS = {2: "SERIES", 4: "MATRIX", 8: "EQUATION", 12: "LIST", 14: "PROCEDURE",
              28: "STRUCTURE"}
# The host's system commands and the codes they end with; nothing is ever run.
SYSTEM_CODES = {"true": 0, "false": 1, "ls": 0}


def single(pattern):
    value = struct.unpack("<f", struct.pack("<I", pattern & 0xFFFFFFFF))[0]
    return "NA" if value >= NA_SINGLE else "%g" % value


class FieldLog:
    """Fields read from a request, kept in order with their kinds."""

    def __init__(self, reader):
        self.r = reader
        self.fields = []

    def add(self, kind, value):
        self.fields.append((kind, value))
        return value

    def small(self):
        return self.add("small", self.r.small())

    def number(self, digits):
        return self.add("digits%d" % digits, self.r.number(digits))

    def real(self):
        return self.add("real", self.r.number(5))

    def boolean(self):
        return self.add("bool", self.r.boolean())

    def name(self):
        return self.add("name", self.r.name())

    def text(self):
        return self.add("text", self.r.text_field())

    def char(self):
        return self.add("char", self.r.char())

    def members(self):
        count = self.number(2)
        return [self.number(3) for _ in range(max(count, 0))]

    def escaped(self):
        """An escaped text: kept as the characters that carried it."""
        out = []
        while True:
            c = self.r.char()
            out.append(c)
            if self.r.at > len(self.r.text):
                raise ValueError("escaped text without its end")
            if c != "`":
                continue
            code = ord(self.r.char()) - 32
            out.append(chr(code + 32))
            if code == 94:
                break
            values = 3 if code == 91 else 2 if code == 92 else code if 1 <= code <= 90 else 0
            for _ in range(values):
                out.append(self.r.chars(2))
        return self.add("escaped", "".join(out))


def write_fields(w, fields):
    for kind, value in fields:
        if kind == "small":
            w.small(value)
        elif kind.startswith("digits"):
            w.number(value, int(kind[6:]))
        elif kind == "real":
            w.number(value, 5)
        elif kind == "bool":
            w.boolean(value)
        elif kind == "name":
            w.name(value)
        elif kind == "text":
            w.number(len(value), 3)
            w.parts.append(value)
        elif kind in ("char", "escaped"):
            w.parts.append(value)


def read_equation(f, version):
    f.number(3)  # frequency
    if version >= 5:
        f.number(3), f.number(3), f.number(3)
    coefficients = 0
    for _ in range(f.number(2)):
        if f.boolean():
            f.name()
        else:
            f.text(), f.boolean()
        f.number(2), f.number(2)
        coefficients += len(f.members())
        if f.boolean():
            f.number(2), f.number(2), f.number(2), f.boolean(), f.boolean()
            f.real(), f.real(), f.real()
    frequency = f.fields[0][1]
    if f.boolean():
        coefficients += 1
    if f.boolean():
        per_year = {1: 1, 2: 4, 3: 12, 6: 2, 7: 6, 8: 36}.get(frequency // 100, 1)
        if frequency < 100:
            per_year = frequency
        coefficients += max(per_year - 1, 0)
    f.name()
    if f.boolean():
        f.text()
    coefficients += len(f.members())
    if version >= 4:
        coefficients += len(f.members())
    if version >= 5:
        coefficients += f.number(2)
    else:
        f.number(2)
    for _ in range(2 * (coefficients % 256)):
        f.real()
    f.number(3), f.number(3)
    for _ in range(14):
        f.real()
    for _ in range(6):
        f.number(3)
    if version >= 5:
        length = f.number(3)
        for _ in range(5):
            f.boolean()
        f.number(3), f.real(), f.number(3), f.number(3), f.number(3), f.real(), f.boolean()
        for _ in range(length - 28):
            f.char()
        for _ in range(f.number(3)):
            f.text()


def read_body(f, type_code, version):
    """The body of an object of type_code; a series also comes back as numbers."""
    if type_code == 2:
        text = f.text()
        frequency, first, last = f.number(3), f.number(3), f.number(3)
        f.small()
        values = [f.real() for _ in range(max(last - first + 1, 0))]
        return {"text": text, "frequency": frequency, "first": first, "last": last,
                "values": values}
    if type_code == 4:
        rows, columns = f.number(3), f.number(3)
        for _ in range(max(rows * columns, 0)):
            f.real()
    elif type_code == 8:
        read_equation(f, version)
    elif type_code == 12:
        f.text()
    elif type_code == 14:
        f.boolean()
        for _ in range(f.number(2)):
            f.small(), f.number(3), f.name(), f.name(), f.small(), f.text(), f.small(), f.text()
        if version < 4:
            f.text()
        else:
            f.escaped()
    elif type_code == 28:
        for _ in range(f.number(2)):
            f.name(), f.text(), f.number(3), f.char()
    elif type_code in DOCUMENT_TYPES:
        for _ in range(f.number(2)):
            f.text()
    else:
        raise ValueError("type %d has no body" % type_code)
    return None


def read_header(r):
    return {"version": r.small(), "bank": r.name(), "name": r.name(), "object_version": r.name(),
            "type": r.small(), "caption": r.text_field(), "date": r.number(3)}


def write_header(w, header, version=None):
    w.small(header["version"] if version is None else version)
    w.name(header["bank"])
    if header.get("long"):
        # As much of a longer name as its length field can announce.
        text = header["name"][:94]
        w.small(len(text))
        w.parts.append(text)
    else:
        w.name(header["name"])
    w.name(header["object_version"])
    w.small(header["type"])
    w.number(len(header["caption"]), 3)
    w.parts.append(header["caption"])
    w.number(header["date"], 3)


def write_series(w, series, first, last, caption):
    text = series["text"] if caption else ""
    w.number(len(text), 3)
    w.parts.append(text)
    w.number(series["frequency"], 3)
    w.number(first, 3)
    w.number(last, 3)
    w.small(8)
    for t in range(first, last + 1):
        w.number(series["values"][t - series["first"]], 5)


def file_key(name, extension):
    return (name.strip() + "." + extension.strip()).upper()


class HostStore:
    """What the host holds: objects by (type, name, version), files in its own folder."""

    def __init__(self, args):
        self.args = args
        self.objects = {}
        # Beside the address file: the run's folder, which goes with the run.
        self.folder = os.path.join(os.path.dirname(os.path.abspath(args.address_file)),
                                   ".hostfiles")
        os.makedirs(self.folder, exist_ok=True)
        self.banks = [("PRICES", "A", "/data/", "PRICES", "BNK", (True, True, False, False)),
                      ("XRATES", "A", "/data/rates/", "XRATES", "BNK", (False, True, True, True))]


class Transfers:
    """The requests of this module, for a HostProgram (program) and its store."""

    def __init__(self, program, store):
        self.program = program
        self.store = store
        self.note = program.line.note

    def reply(self, w):
        self.program.send_reply(w.text())

    # R ---------------------------------------------------------------------------------

    def receive_objects(self, r, writer_class):
        level = r.small()
        type_code = r.small()
        options = r.small() if level >= 1 else 4
        mode = r.small() if level >= 1 and type_code == 2 else 0
        default_version = r.name()
        as_text = ""
        if level >= 2 and r.boolean():
            as_text = r.string()
        count = r.number(3)
        self.note("R level %d type %d options %d mode %d default %s%s, %d objects" % (
            level, type_code, options, mode, default_version or "-",
            " as %r" % as_text if as_text else "", count))
        stored = 0
        for _ in range(count):
            header = read_header(r)
            if header["type"] == 0:
                self.note("empty header")
                break
            f = FieldLog(r)
            try:
                series = read_body(f, header["type"], header["version"])
            except ValueError as error:
                self.note("object refused: %s" % error)
                break
            if r.at > len(r.text):
                self.note("object cut short")
                break
            key = (header["type"], header["name"], header["object_version"])
            self.store.objects[key] = {"header": header, "fields": f.fields, "series": series}
            stored += 1
            shown = "%s%s v%d %s%s%s caption %r date %d, %d fields" % (
                "DOC " if header["type"] in DOCUMENT_TYPES else "",
                TYPE_WORDS.get(header["type"] & ~1, str(header["type"])), header["version"],
                header["bank"] + ":" if header["bank"] else "", header["name"],
                "." + header["object_version"] if header["object_version"] else "",
                header["caption"], header["date"], len(f.fields))
            self.note("stored " + shown)
            if series is not None:
                self.note("  %d %d..%d text %r: %s" % (
                    series["frequency"], series["first"], series["last"], series["text"],
                    " ".join(single(v) for v in series["values"])))
        w = writer_class()
        w.char("R")
        w.number(stored, 3)
        self.reply(w)

    # S ---------------------------------------------------------------------------------

    def send_objects(self, r, writer_class):
        level = r.small()
        type_code = r.small()
        data, document = True, False
        if level >= 5:
            data, document = r.boolean(), r.boolean()
        caption, frequency, first, last = 1, 0, 0, 0
        if level >= 1:
            caption = r.small()
            if type_code == 2:
                frequency, first, last = r.number(3), r.number(3), r.number(3)
                if level >= 7:
                    if r.boolean():
                        for _ in range(7):
                            r.boolean()
                        r.small(), r.small()
                        for _ in range(6):
                            r.number(3)
                        r.small(), r.small(), r.small(), r.small()
                        if level >= 8:
                            r.number(3)
                elif level >= 4:
                    r.small(), r.small()
        from_bank = ""
        if level >= 6:
            from_bank = r.string() if r.boolean() else r.name()
        elif level >= 2:
            from_bank = r.name()
        default_version = r.name()
        count = r.number(3) if level >= 1 else r.small()
        names = [(r.name(), r.name(), r.name()) for _ in range(count)]
        groups = []
        if level >= 3:
            for _ in range(r.small()):
                groups.append([(r.name(), r.name(), r.name()) for _ in range(r.number(3))])
        selection = r.text_field() if not names and level >= 2 else ""
        self.note("S level %d type %d data %s document %s caption %d frequency %d %d..%d "
                  "from %s default %s names %s groups %s%s" % (
                      level, type_code, data, document, caption, frequency, first, last,
                      from_bank or "-", default_version or "-",
                      ",".join(n for _, n, _ in names) or "-",
                      ";".join(",".join(n for _, n, _ in g) for g in groups) or "-",
                      " selection %r" % selection if selection else ""))
        chosen = []
        for (t, name, version), entry in sorted(self.store.objects.items()):
            if t == type_code and not data:
                continue
            if t != type_code and not (document and t == type_code + 1):
                continue
            if names and not any(fnmatch.fnmatchcase(name, n or "*")
                                 and (not v or v == version) for _, n, v in names):
                continue
            chosen.append(entry)
        w = writer_class()
        w.char("S")
        w.small(0)
        announced = len(chosen) + self.program.args.announce_more
        w.number(announced, 3)
        for entry in chosen:
            header = dict(entry["header"])
            if not caption:
                header["caption"] = ""
            version = self.program.args.object_version or header["version"]
            self.mangle_header(header)
            write_header(w, header, version)
            series = entry["series"]
            if series is not None and self.program.args.mangle == "huge":
                w.number(0, 3)
                w.number(series["frequency"], 3)
                w.number(1, 3)
                w.number(20000, 3)
                w.small(8)
                self.note("a series of 20000 periods announced")
                break
            if series is not None:
                lo, hi = series["first"], series["last"]
                if frequency == series["frequency"] and first and last:
                    lo, hi = max(lo, first), min(hi, last)
                write_series(w, series, lo, hi, caption)
            else:
                fields = entry["fields"]
                if self.program.args.mangle == "marks" and any(k == "escaped" for k, _ in fields):
                    # A well-escaped text that lacks the marks of a stored procedure.
                    fields = [(k, "TELL 'no marks'`~" if k == "escaped" else v)
                              for k, v in fields]
                    self.note("the procedure's marks taken out")
                write_fields(w, fields)
        if self.program.args.announce_more:
            # Fewer objects than announced: an empty header ends the list.
            write_header(w, {"version": 1, "bank": "", "name": "", "object_version": "",
                             "type": 0, "caption": "", "date": 0})
        if self.program.args.mangle == "truncate":
            w.parts[-1] = w.parts[-1][:-1]
            self.note("the last object cut short")
        self.note("S sends %d of %d objects" % (len(chosen), announced))
        self.reply(w)

    def mangle_header(self, header):
        kind = self.program.args.mangle
        if kind == "lower":
            header["name"] = header["name"].lower()
        elif kind == "blank":
            header["name"] = header["name"][:1] + " " + header["name"][1:]
        elif kind == "wild":
            header["name"] = header["name"][:1] + "*"
        elif kind == "control":
            header["name"] = header["name"][:1] + "\x01"
        elif kind == "long":
            header["name"] = header["name"] + "X" * 100000
            header["long"] = True

    # U and D ---------------------------------------------------------------------------

    def read_far_file(self, r):
        level = r.small()
        binary = r.boolean() if level >= 1 else False
        drive = r.char()
        folder = r.string() if level >= 2 else ""
        name, extension = r.name(), r.name()
        return level, binary, drive, folder, name, extension

    def upload(self, r, writer_class):
        level, binary, drive, folder, name, extension = self.read_far_file(r)
        key = file_key(name, extension)
        refused = key.startswith("X")
        self.note("U level %d %s %s%s%s%s" % (level, "binary" if binary else "text",
                                              drive.strip(), folder, key,
                                              " refused" if refused else ""))
        w = writer_class()
        w.char("U")
        w.small(0)
        w.boolean(refused)
        self.reply(w)
        if refused:
            return
        self.program.request += 1
        text = self.program.receive_request()
        if text is None:
            self.note("the file never came")
            return
        data = decode_binary(text) if binary else decode_text(text)
        if data is None:
            self.note("the file arrived damaged")
            return
        with open(os.path.join(self.store.folder, key), "wb") as f:
            f.write(data)
        self.note("file %s kept: %d bytes" % (key, len(data)))

    def download(self, r, writer_class):
        level, binary, drive, folder, name, extension = self.read_far_file(r)
        key = file_key(name, extension)
        path = os.path.join(self.store.folder, key)
        exists = os.path.exists(path)
        self.note("D level %d %s %s%s%s%s" % (level, "binary" if binary else "text",
                                              drive.strip(), folder, key,
                                              "" if exists else " missing"))
        w = writer_class()
        w.char("D")
        w.small(0)
        w.boolean(exists)
        if exists:
            with open(path, "rb") as f:
                data = f.read()
            body = encode_binary(data) if binary else encode_text(data)
            if self.program.args.mangle == "binextra" and binary:
                body = encode_binary(data, extra_words=3)
                self.note("three words beyond the size")
            if self.program.args.mangle == "kill":
                w.parts.append(body[:len(body) // 2])
                self.program.send_reply(w.text())
                self.note("the link is cut midway")
                raise ConnectionResetError()
            w.parts.append(body)
        self.reply(w)

    # I, B and X ------------------------------------------------------------------------

    def index(self, r, writer_class):
        level = r.small()
        type_code = r.small()
        default_version = r.name()
        limit = r.number(3)
        since = r.number(3) if level >= 1 else 0
        versions = False
        masks = []
        count = r.number(3)
        for _ in range(count):
            if type_code == 0:
                masks.append((r.name(), "", ""))
                versions = True
            else:
                masks.append((r.name(), r.name(), r.name()))
        self.note("I level %d type %d default %s limit %d since %d masks %s" % (
            level, type_code, default_version or "-", limit, since,
            ",".join(":".join(p for p in m if p) for m in masks) or "-"))
        entries = []
        if type_code == 0:
            for bank in [m[0] for m in masks] or ["PRICES"]:
                entries.append(bank)
        else:
            for (t, name, version), entry in sorted(self.store.objects.items()):
                if type_code != 30 and t not in (type_code, type_code + 1):
                    continue
                if masks and not any(fnmatch.fnmatchcase(name, m[1] or "*") for m in masks):
                    continue
                if entry["header"]["date"] < since:
                    continue
                entries.append(entry)
        entries = entries[:limit]
        if level <= 2:
            w = writer_class()
            w.char("I")
            w.number(len(entries), 3)
            self.reply(w)
            if not entries:
                return
            self.program.request += 1
            text = self.program.receive_request()
            if text is None:
                return
            r = type(r)(text)
        wanted = r.boolean()
        showing = bank_on = version_on = False
        if wanted:
            showing, bank_on, version_on = r.boolean(), r.boolean(), r.boolean()
        self.note("listing wanted %s, screen %s, bank %s, version %s" % (
            wanted, showing, bank_on, version_on))
        w = writer_class()
        if level >= 3:
            w.char("I")
            w.number(len(entries), 3)
        elif not wanted:
            return
        if wanted:
            self.write_listing(w, type_code, entries, showing, bank_on, version_on)
        self.reply(w)

    def write_listing(self, w, type_code, entries, showing, bank_on, version_on):
        if type_code == 0:
            for bank in entries:
                w.name(bank)
                for version in ("ACTUAL", "FORECAST", "SCENARIO", "BASELINE", "HIGH", "LOW"):
                    w.name(version)
                w.name("")
            w.name("")
            return
        for entry in entries:
            header = entry["header"]
            if showing:
                w.small(header["type"])
            if showing or bank_on:
                w.name(header["bank"] or "HOSTBANK")
            w.name(header["name"])
            if showing or version_on:
                w.name(header["object_version"])
            if not showing:
                continue
            w.number(header["date"], 3)
            series = entry["series"]
            if series is not None:
                w.number(series["frequency"], 3)
                w.number(series["first"], 3)
                w.number(series["last"], 3)
            w.number(len(header["caption"]), 3)
            w.parts.append(header["caption"])
            if series is not None:
                w.number(len(series["text"]), 3)
                w.parts.append(series["text"])

    def banks(self, r, writer_class):
        folders = r.small()
        self.note("B folders %d" % folders)
        w = writer_class()
        w.char("B")
        banks = [] if self.program.args.no_banks else self.store.banks
        w.small(len(banks))
        for name, drive, folder, file_name, extension, flags in banks:
            w.name(name)
            w.char(drive)
            if folders:
                w.small(len(folder))
                w.parts.append(folder)
            w.name(file_name)
            w.name(extension)
            for flag in flags:
                w.boolean(flag)
        self.reply(w)

    def system(self, r, writer_class):
        r.small()
        command = r.text_field()
        code = SYSTEM_CODES.get(command.strip(), 127)
        self.note("X %r answered %d, not run" % (command, code))
        w = writer_class()
        w.char("X")
        w.small(0)
        w.number(code, 3)
        self.reply(w)


# Files on the wire ------------------------------------------------------------------

def decode_text(text):
    """The text coding, taken apart on its own: runs, grave accents, line ends."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        i += 1
        if c != "`":
            out.append(c)
            continue
        if i >= len(text):
            return None
        code = ord(text[i]) - 32
        i += 1
        if code == 0:
            return "".join(out).encode("latin-1")
        if code == 1:
            out.append("\n")
        elif code == 2:
            out.append("`")
        else:
            if i >= len(text):
                return None
            out.append(text[i] * code)
            i += 1
    return None


def encode_text(data):
    out = []
    lines = data.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        line = line.rstrip(" ")
        i = 0
        while i < len(line):
            run = 1
            while i + run < len(line) and line[i + run] == line[i] and run < 94:
                run += 1
            if run >= 3:
                out.append("`" + chr(run + 32) + line[i])
                i += run
                continue
            out.append('`"' if line[i] == "`" else line[i])
            i += 1
        out.append("`!")
    out.append("` ")
    return "".join(out)


def decode_binary(text):
    from simhost import decode95
    size = decode95(text[:5])
    if size is None or size < 0:
        return None
    data = bytearray()
    at = 5
    left = size
    while left > 0:
        block = min(256, left)
        for w in range(0, block, 4):
            word = decode95(text[at:at + 5])
            if word is None:
                return None
            at += 5
            data += struct.pack("<I", word & 0xFFFFFFFF)[:min(4, block - w)]
        left -= block
    return bytes(data) if at == len(text) else None


def encode_binary(data, extra_words=0):
    from simhost import encode95
    out = [encode95(len(data), 5)]
    for start in range(0, len(data), 256):
        block = data[start:start + 256]
        for w in range(0, len(block), 4):
            word = int.from_bytes(block[w:w + 4].ljust(4, b"\0"), "little")
            if word >= 2**31:
                word -= 2**32
            out.append(encode95(word, 5))
    out.extend(encode95(0, 5) for _ in range(extra_words))
    return "".join(out)
