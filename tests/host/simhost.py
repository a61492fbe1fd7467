#!/usr/bin/env python3
"""A simulated remote host for the engine's host link.

It plays the host's side of the link as the engine expects it: a remote-execution log-in
over TCP on 127.0.0.1 (the port it listens on is written to a file), or a pseudo-terminal
with echo and a login dialogue (the terminal's path is written to a file); then the host
program, which shows its prompt character when it waits for a datagram, takes checked and
unchecked datagrams, answers the requests F (handshake), O (link banks), C (unlink banks)
and H (hang up), the transfers and remote commands of simtransfer.py (R, S, U, D, I, B, X),
and sends its replies in the datagram kind the engine last used.

Faults are asked for by request number (1 = the first request of the run):
    --fault N:KIND[=COUNT]
KINDs at the receiving of request N: nak (answer ] COUNT times), abort (answer >),
textack (a text line in place of the acknowledgement), stall (no answer at all),
early (a datagram sent before the prompt). KINDs at the reply to request N: badsum (a
wrong checksum COUNT times), lie (a length beyond the datagram COUNT times), sync (a
control character in place of the reply), letter (a reply letter other than the one
asked), endless (host text lines without end), garbage (a line of control bytes and
garbage before the reply). A refused log-in is --refuse.

The handshake offers O, C, S, R and H; --capability LETTER=LEVEL adds or changes one, and
--host-record TYPE=VERSION the record version announced for a type. Replies to S can lie:
--announce-more N announces N objects more than are sent, --object-version V writes V as
every object's record version, and --mangle KIND damages them (lower, blank, wild, control:
the name; long: a name of 94 characters; huge: a series longer than any; truncate: the
last object cut short; binextra: words beyond a binary file's size; kill: the link cut in
the middle of a file; marks: a procedure's text without the marks of a stored procedure).

Every line that crosses is written to the transcript: "> " what the host sent, "< " what
it received, "# " the host's own notes. Passwords are never written.
"""

import argparse
import os
import select
import socket
import sys
import time

import simtransfer

PROMPT = "."
CONTROL = {"}", "]", ">"}


class Stalled(Exception):
    """The host was asked to say nothing more in this session."""


class Closed(Exception):
    """The engine's side went away."""


# ----------------------------------------------------------------------------- numbers

def encode95(value, digits):
    negative = value < 0
    magnitude = 0 if value == -(2**31) else abs(value)
    limit = 47 * 95 ** (digits - 1) - 1
    magnitude = min(magnitude, limit)
    out = []
    for _ in range(digits):
        out.append(magnitude % 95)
        magnitude //= 95
    out.reverse()
    if negative:
        out[0] += 47
    return "".join(chr(d + 32) for d in out)


def decode95(text):
    if not text or any(not 32 <= ord(c) <= 126 for c in text):
        return None
    first = ord(text[0]) - 32
    negative = first >= 47
    if negative:
        first -= 47
    value = first
    for c in text[1:]:
        value = value * 95 + ord(c) - 32
    if negative:
        return -(2**31) if value == 0 else -value
    return value


def checksum(body):
    total = sum(ord(c) for c in body)
    return 1 - total if total % 95 == 0 else total


# ----------------------------------------------------------------------------- fields

class Reader:
    """Fields of a request; past its end every character reads as a blank."""

    def __init__(self, text):
        self.text = text
        self.at = 0

    def char(self):
        c = self.text[self.at] if self.at < len(self.text) else " "
        self.at += 1
        return c

    def chars(self, n):
        return "".join(self.char() for _ in range(n))

    def small(self):
        return ord(self.char()) - 32

    def number(self, digits):
        value = decode95(self.chars(digits))
        return 0 if value is None else value

    def boolean(self):
        return self.char() == "T"

    def name(self):
        return self.chars(max(0, self.small()))

    def string(self):
        return self.chars(max(0, self.small()))

    def text_field(self):
        return self.chars(max(0, self.number(3)))

    def done(self):
        return self.at == len(self.text)


class Writer:
    def __init__(self):
        self.parts = []

    def char(self, c):
        self.parts.append(c)

    def small(self, n):
        self.parts.append(chr(n + 32))

    def number(self, value, digits):
        self.parts.append(encode95(value, digits))

    def boolean(self, value):
        self.parts.append("T" if value else "F")

    def name(self, text):
        text = text.split(" ")[0][:15]
        self.small(len(text))
        self.parts.append(text)

    def text(self):
        return "".join(self.parts)


# ----------------------------------------------------------------------------- lines

class Line:
    """The host's end of the connection: bytes out, lines in, a transcript of both."""

    def __init__(self, transcript, time_limit):
        self.transcript = transcript
        self.time_limit = time_limit
        self.pending = b""

    def note(self, text):
        self.transcript.write("# " + text + "\n")
        self.transcript.flush()

    def log(self, mark, data):
        shown = data.decode("latin-1").encode("unicode_escape").decode("ascii")
        self.transcript.write(mark + " " + shown + "\n")
        self.transcript.flush()

    def send(self, data, log=True):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if log:
            self.log(">", data)
        self.write(data)

    def read_line(self, echo=True, limit=None, log=True):
        """A line of the engine without its end; None when it stays silent too long."""
        deadline = time.monotonic() + (limit or self.time_limit)
        while True:
            for i, b in enumerate(self.pending):
                if b in self.ends:
                    line, self.pending = self.pending[:i], self.pending[i + 1:]
                    if echo:
                        self.echo(line + bytes([b]))
                    self.log("<", line if log else b"(not written)")
                    return line.decode("latin-1")
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            chunk = self.read_some(left)
            if chunk is None:
                return None
            self.pending += chunk

    def echo(self, data):
        pass


class TcpLine(Line):
    ends = b"\n"

    def __init__(self, sock, transcript, time_limit):
        super().__init__(transcript, time_limit)
        self.sock = sock
        self.newline = "\n"

    def write(self, data):
        try:
            self.sock.sendall(data)
        except OSError as error:
            raise Closed() from error

    def read_some(self, left):
        ready, _, _ = select.select([self.sock], [], [], left)
        if not ready:
            return None
        try:
            chunk = self.sock.recv(4096)
        except OSError as error:
            raise Closed() from error
        if not chunk:
            raise Closed()
        return chunk


class PtyLine(Line):
    """The master side of a pseudo-terminal; the host echoes what it is typed, as a remote
    host's terminal session would, and ends its own lines with CR LF."""

    ends = b"\r"

    def __init__(self, master, transcript, time_limit):
        super().__init__(transcript, time_limit)
        self.master = master
        self.newline = "\r\n"

    def write(self, data):
        os.write(self.master, data)

    def read_some(self, left):
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return None
        try:
            return os.read(self.master, 4096)
        except OSError as error:
            raise Closed() from error

    def echo(self, data):
        self.write(data.replace(b"\r", b"\r\n"))


# ----------------------------------------------------------------------------- the program

class HostProgram:
    """The host's side of the datagram exchange and its requests."""

    def __init__(self, line, args, faults):
        self.line = line
        self.args = args
        self.faults = faults
        self.checked = False
        self.block = 80  # the handshake goes out in messages of 80
        self.request = 0
        self.handshaken = False
        self.capabilities = {"O": 3, "C": 2, "S": 3, "R": 3, "H": 1}
        for spec in args.capability:
            letter, _, level = spec.partition("=")
            self.capabilities[letter] = int(level)
        self.transfers = simtransfer.Transfers(self, args.store)

    def fault(self, kind):
        return self.faults.get((self.request, kind))

    def use_fault(self, kind):
        count = self.faults.get((self.request, kind), 0)
        if count:
            self.faults[(self.request, kind)] = count - 1
        return count > 0

    def datagram(self, text):
        self.line.send(text + self.line.newline)

    # Receiving ---------------------------------------------------------------------

    def receive_message(self):
        """One message of the engine; None when it gave the message up."""
        attempts = 0
        while True:
            if self.use_fault("early"):
                self.datagram("^EARLY")
            self.line.send(PROMPT)
            text = self.line.read_line()
            if text is None:
                raise Closed()
            if text == "":
                continue
            head = text[0]
            if head == "^":
                self.checked = False
                return text[1:]
            if head == ">":
                self.line.note("the engine gave the message up")
                return None
            if head not in ("~", "`"):
                self.line.note("a line that is no datagram")
                continue
            self.checked = True
            attempts += 1
            length = decode95(text[1:3])
            body = text[3:-3] if len(text) >= 6 else ""
            good = (length is not None and length == len(body)
                    and decode95(text[-3:]) == checksum(body))
            if self.use_fault("abort"):
                self.datagram(">")
                return None
            if self.use_fault("textack"):
                self.datagram("HOST IS BUSY")
                continue
            if not good or self.use_fault("nak"):
                self.datagram("]")
                continue
            self.datagram("}")
            return body

    def receive_request(self):
        """A whole request: messages until one shorter than the block size."""
        parts = []
        while True:
            body = self.receive_message()
            if body is None:
                return None
            parts.append(body)
            if len(body) < self.block:
                return "".join(parts)

    # Sending -----------------------------------------------------------------------

    def send_message(self, body):
        if not self.checked:
            self.datagram("^" + body)
            return True
        header = "~"
        for _ in range(10):
            length = len(body)
            total = checksum(body)
            if self.use_fault("lie"):
                length += 5
            if self.use_fault("badsum"):
                total += 1
            self.datagram(header + encode95(length, 2) + body + encode95(total, 3))
            answer = self.prompted_line()
            if answer is None:
                raise Closed()
            if answer.startswith("}"):
                return True
            if answer.startswith(">"):
                self.line.note("the engine gave the reply up")
                return False
            header = "`"
        return False

    def prompted_line(self):
        """The prompt, then the engine's next non-empty line."""
        while True:
            self.line.send(PROMPT)
            answer = self.line.read_line()
            if answer is None:
                raise Closed()
            if answer:
                return answer

    def send_reply(self, text):
        if self.use_fault("sync"):
            self.datagram("}")
            self.prompted_line()
            return
        if self.use_fault("endless"):
            for i in range(2000):
                self.line.send("HOST LINE %d%s" % (i, self.line.newline), log=i < 3)
            self.line.note("1997 more host lines")
            self.prompted_line()
            return
        if self.use_fault("garbage"):
            self.line.send(b"\x01\x02garbage\x7f\xff" + self.line.newline.encode())
        block = max(self.block, 1)
        for start in range(0, max(len(text), 1), block):
            piece = text[start:start + block]
            if not self.send_message(piece):
                return

    # Requests ----------------------------------------------------------------------

    def handshake(self, r):
        r.small()
        engine_version = r.number(5)
        engine_block = r.number(3)
        r.boolean(), r.boolean()
        for _ in range(r.small()):
            r.small(), r.small()
        r.boolean(), r.boolean()
        r.small(), r.small(), r.small()
        wanted = r.boolean()
        r.boolean()
        checked = {"on": True, "off": False}.get(self.args.checked, wanted)
        self.line.note("handshake: engine %d, block %d, checked wanted %s"
                       % (engine_version, engine_block, "yes" if wanted else "no"))
        w = Writer()
        w.char("X" if self.use_fault("letter") else "F")
        w.number(self.args.version, 5)
        w.number(self.args.blksize, 3)
        w.small(len(self.capabilities))
        for letter, level in self.capabilities.items():
            w.char(letter)
            w.small(level)
        versions = dict([(2, 3), (4, 3), (8, 5), (12, 3), (14, 4), (28, 3)])
        for spec in self.args.host_record:
            code, _, version = spec.partition("=")
            versions[int(code)] = int(version)
        versions = sorted(versions.items())
        w.small(len(versions))
        for code, version in versions:
            w.small(code)
            w.small(version)
        w.small(1)
        w.small(1)
        w.small(1)
        w.boolean(checked)
        self.send_reply(w.text())
        # The reply itself still went in the kind the request came in.
        if w.parts[0] == "F":
            self.handshaken = True
            self.block = min(engine_block, self.args.blksize)
            self.checked = checked
        else:
            self.block = engine_block

    def link(self, r):
        start = r.at
        entries = self.link_entries(r)
        if entries is None:
            r.at = start
            entries = self.link_text(r)
        w = Writer()
        w.char("O")
        w.small(len(entries))
        for name in entries:
            w.name(name)
            w.small(2 if name.startswith("X") else 0)
        self.send_reply(w.text())

    def link_level(self, r, highest):
        """The level the engine chose from what the handshake announced."""
        if not self.handshaken:
            return 0
        r.small()
        level = r.small()
        return min(level, highest)

    def link_entries(self, r):
        level = self.link_level(r, 3)
        names = []
        for _ in range(r.small()):
            drive = r.char()
            folder = r.string() if level >= 1 else ""
            name, extension, alias = r.name(), r.name(), r.name()
            mode, key = (r.small(), r.name()) if level >= 3 else (0, "")
            self.line.note("link %s%s%s.%s as %s mode %d%s" % (
                drive.strip(), folder, name, extension, alias or "-", mode,
                " with a password" if key.strip() else ""))
            names.append(alias or name)
        return names if r.done() else None

    def link_text(self, r):
        level = self.link_level(r, 3)
        names = []
        for _ in range(r.small()):
            text, alias = r.text_field(), r.name()
            mode, key = (r.small(), r.name()) if level >= 3 else (0, "")
            self.line.note("link text %r as %s mode %d%s" % (
                text, alias or "-", mode, " with a password" if key.strip() else ""))
            names.append(alias or "TEXT")
        return names

    def unlink(self, r):
        level = self.link_level(r, 2)
        w = Writer()
        w.char("C")
        count = r.small()
        names = []
        for _ in range(count):
            name = r.name()
            keys = []
            if level >= 2:
                for key in ("READ", "WRITE", "MANAGE"):
                    if r.boolean():
                        value = r.name()
                        keys.append(key + ("=blank" if not value.strip() else "=given"))
            self.line.note(("unlink %s %s" % (name, " ".join(keys))).rstrip())
            names.append(name)
        w.small(len(names))
        for name in names:
            w.name(name)
            w.small(1 if name.startswith("X") else 0)
        self.send_reply(w.text())

    requests = {"R": "receive_objects", "S": "send_objects", "U": "upload", "D": "download",
                "I": "index", "B": "banks", "X": "system"}

    def run(self):
        """Requests until H or the engine goes away."""
        while True:
            self.request += 1
            if self.use_fault("stall"):
                raise Stalled()
            text = self.receive_request()
            if text is None:
                continue
            if not text:
                self.line.note("an empty request")
                continue
            r = Reader(text)
            letter = r.char()
            self.line.note("request %d: %s" % (self.request, letter))
            if letter == "F":
                self.handshake(r)
            elif letter == "O":
                self.link(r)
            elif letter == "C":
                self.unlink(r)
            elif letter == "H":
                self.line.note("hang-up")
                return
            elif letter in self.requests:
                getattr(self.transfers, self.requests[letter])(r, Writer)
            else:
                self.line.note("no such request")


# ----------------------------------------------------------------------------- sessions

def read_rexec(sock, line):
    fields = []
    data = b""
    sock.settimeout(line.time_limit)
    while len(fields) < 4:
        chunk = sock.recv(1)
        if not chunk:
            raise Closed()
        if chunk == b"\0":
            fields.append(data.decode("latin-1"))
            data = b""
        else:
            data += chunk
    sock.settimeout(None)
    return fields


def tcp_sessions(args, faults, transcript):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    write_atomically(args.address_file, str(listener.getsockname()[1]))
    deadline = time.monotonic() + args.max_seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener], [], [], deadline - time.monotonic())
        if not ready:
            break
        sock, _ = listener.accept()
        # The host writes an echo, a message and a prompt one after another: none may wait
        # for the engine's delayed acknowledgement of the one before.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        line = TcpLine(sock, transcript, args.time_limit)
        try:
            _, user, password, command = read_rexec(sock, line)
            line.note("log-in of %s to run %s" % (user, command))
            if args.refuse or user != args.user or password != args.password:
                line.note("log-in refused")
                sock.sendall(b"\x01Login incorrect.\n")
                continue
            sock.sendall(b"\0")
            HostProgram(line, args, faults).run()
        except Stalled:
            line.note("stalling")
            try:
                while line.read_some(max(0.0, deadline - time.monotonic())) is not None:
                    pass
            except Closed:
                line.note("connection closed")
        except (Closed, OSError, socket.timeout):
            line.note("connection closed")
        finally:
            sock.close()


def pty_session(args, faults, transcript):
    master, slave = os.openpty()
    # The host keeps its own hold on the terminal, so that the engine may come and go.
    write_atomically(args.address_file, os.ttyname(slave))
    line = PtyLine(master, transcript, args.max_seconds)
    try:
        while True:
            # A key press wakes the host up; it asks for the log-in.
            first = line.read_line(echo=True)
            if first is None:
                return
            line.send("\r\nQUORIN HOST\r\nlogin: ")
            user = line.read_line(echo=True)
            line.send("Password: ")
            password = line.read_line(echo=False, log=False)
            if user != args.user or password != args.password:
                line.note("log-in of %s refused" % user)
                line.send("\r\nLogin incorrect\r\n")
                continue
            line.send("\r\nWelcome, %s\r\n$ " % user)
            command = line.read_line(echo=True)
            line.note("program %s" % command)
            line.time_limit = args.time_limit
            try:
                HostProgram(line, args, faults).run()
            except Stalled:
                line.note("stalling")
                time.sleep(args.max_seconds)
                return
            line.send("logged out\r\n")
            line.time_limit = args.max_seconds
    except Closed:
        line.note("terminal closed")


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write(text + "\n")
    os.rename(temporary, path)


def parse_faults(specs):
    faults = {}
    for spec in specs:
        number, _, kind = spec.partition(":")
        kind, _, count = kind.partition("=")
        faults[(int(number), kind)] = int(count or 1)
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["tcp", "pty"])
    parser.add_argument("address_file", help="the port (tcp) or the terminal's path (pty)")
    parser.add_argument("transcript")
    parser.add_argument("--user", default="analyst")
    parser.add_argument("--password", default="s3cret")
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--version", type=int, default=30100)
    parser.add_argument("--blksize", type=int, default=1750)
    parser.add_argument("--checked", choices=["on", "off", "asked"], default="asked")
    parser.add_argument("--fault", action="append", default=[])
    parser.add_argument("--capability", action="append", default=[])
    parser.add_argument("--host-record", action="append", default=[])
    parser.add_argument("--announce-more", type=int, default=0)
    parser.add_argument("--object-version", type=int, default=0)
    parser.add_argument("--mangle", default="")
    parser.add_argument("--no-banks", action="store_true")
    parser.add_argument("--time-limit", type=float, default=10.0)
    parser.add_argument("--max-seconds", type=float, default=60.0)
    args = parser.parse_args()
    faults = parse_faults(args.fault)
    args.store = simtransfer.HostStore(args)
    with open(args.transcript, "w") as transcript:
        if args.mode == "tcp":
            tcp_sessions(args, faults, transcript)
        else:
            pty_session(args, faults, transcript)
    return 0


if __name__ == "__main__":
    sys.exit(main())
