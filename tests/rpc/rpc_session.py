#!/usr/bin/env python3
"""Replays one whole engine session as an independent client of the request protocol, and
checks every reply item, byte for byte.

Usage: rpc_session.py [--services] [--keep] ENGINE

The SUPPORT bank is taken from the folder that APATH names (or --support FOLDER); it is copied
into a fresh temporary folder in which the engine runs, so that what the engine shows of its
paths is the same on every machine. The script listens on a free port of 127.0.0.1 and starts
the engine with that port as its only argument; the engine connects out to it.

--services also replays the lookup, data and file requests, and, in a session of its own,
TABLE's requests to the client. --keep leaves the folder.
On a failure the whole conversation is printed as a trace, with the engine's own output.
"""

import argparse
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from rpc_codec import (FINAL, FULL, RESET, PayloadReader, WireError, boolean, byte, chars,
                       encode, lint, payload_of, real, text, word)

# Long enough for an engine built with the sanitizers on a busy machine.
REPLY_LIMIT = 60.0
OUTPUT_SIZE = 32000
REQUEST_SIZE = 2000
MISSING = 1.0e15


class Failure(Exception):
    pass


TRACE = []


def note(line):
    TRACE.append(line)


def shown(data, most=96):
    text_ = data[:most].hex(" ")
    return text_ + (" ... (%d bytes)" % len(data) if len(data) > most else "")


def check(label, got, want):
    if got != want:
        raise Failure("%s: got %r, expected %r" % (label, got, want))


def check_that(label, ok, got):
    if not ok:
        raise Failure("%s: got %r" % (label, got))


# ---- one client's channel ----

class Reply(PayloadReader):
    """The items of one reply, read in the order of the protocol."""

    def __init__(self, link, wire):
        super().__init__(payload_of(wire))
        self.link = link
        self.wire = wire

    def done(self):
        """Nothing may remain, and the engine must have packed the items as the wire format
        packs them: re-encoding what was read gives the very bytes that came."""
        try:
            self.end()
        except WireError as e:
            raise Failure("%s: %s" % (self.link.name, e))
        again = encode(self.items)
        if again != self.wire:
            raise Failure("%s: reply packed otherwise than its items: came %s, items pack to %s"
                          % (self.link.name, shown(self.wire), shown(again)))
        note("    %s read %s" % (self.link.name, describe(self.items)))

    def read(self, kind):
        try:
            return super().read(kind)
        except WireError as e:
            raise Failure("%s: reading a %s: %s" % (self.link.name, kind, e))


def describe(items, most=12):
    """Items in short form for the trace: runs of characters as one text."""
    parts = []
    i = 0
    while i < len(items) and len(parts) < most:
        kind, value = items[i]
        if kind == "char":
            j = i
            while j < len(items) and items[j][0] == "char":
                j += 1
            s = bytes(v for _, v in items[i:j])
            parts.append(repr(s if len(s) <= 80 else s[:80] + b"..."))
            i = j
            continue
        if kind == "lreal":
            parts.append("%s %r" % (kind, struct.unpack(">d", value.to_bytes(8, "big"))[0]))
        else:
            parts.append("%s %d" % (kind, value))
        i += 1
    if i < len(items):
        parts.append("... (%d items)" % len(items))
    return ", ".join(parts) if parts else "(nothing)"


class Link:
    def __init__(self, sock, name):
        self.sock = sock
        self.name = name
        sock.settimeout(REPLY_LIMIT)

    def send(self, items, what):
        wire = encode(items)
        note("%s -> %s: %s" % (self.name, what, shown(wire)))
        self.sock.sendall(wire)

    def _exactly(self, n):
        data = bytearray()
        while len(data) < n:
            try:
                chunk = self.sock.recv(n - len(data))
            except socket.timeout:
                raise Failure("%s: no reply within %d s" % (self.name, REPLY_LIMIT))
            except OSError as e:
                raise Failure("%s: %s" % (self.name, e))
            if not chunk:
                raise Failure("%s: the engine closed the connection" % self.name)
            data.extend(chunk)
        return bytes(data)

    def receive_wire(self):
        """The bytes of the next message, or the single reset byte."""
        wire = bytearray()
        while True:
            header = self._exactly(1)
            wire.extend(header)
            if header[0] == FULL:
                wire.extend(self._exactly(256))
            elif header[0] == FINAL:
                n = self._exactly(1)
                wire.extend(n)
                wire.extend(self._exactly(n[0]))
                break
            elif header[0] == RESET and len(wire) == 1:
                break
            else:
                raise Failure("%s: packet header 0x%02x" % (self.name, header[0]))
        note("%s <- %s" % (self.name, shown(bytes(wire))))
        return bytes(wire)

    def receive(self):
        wire = self.receive_wire()
        if wire == bytes([RESET]):
            raise Failure("%s: the engine reset the channel" % self.name)
        return Reply(self, wire)

    def call(self, items, what):
        self.send(items, what)
        return self.receive()

    def expect_closed(self):
        """The engine has let this connection go: the next read sees its end."""
        try:
            data = self.sock.recv(1)
        except socket.timeout:
            raise Failure("%s: the engine kept the connection" % self.name)
        except ConnectionResetError:
            data = b""
        check("%s: bytes after the end" % self.name, data, b"")
        note("%s closed by the engine" % self.name)

    def close(self):
        self.sock.close()


def connect(port, name):
    sock = socket.create_connection(("127.0.0.1", port), timeout=REPLY_LIMIT)
    note("%s connected to port %d" % (name, port))
    return Link(sock, name)


# ---- request 1 ----

def execute(link, command, size1=OUTPUT_SIZE, size2=REQUEST_SIZE):
    """One request 1: the output, the request text and the reply mode."""
    r = link.call(byte(1) + text(command) + word(size1) + word(size2),
                  "execute %r" % command)
    output = r.text()
    request = r.text()
    mode = r.word()
    r.done()
    check_that("output within the size %d" % size1, len(output) <= size1, output)
    check_that("request text within the size %d" % size2, len(request) <= size2, request)
    return output.decode("latin-1"), request.decode("latin-1"), mode


def expect_execute(link, command, output, mode=0, request="", **sizes):
    got = execute(link, command, **sizes)
    check("reply to %r" % command, got, (output, request, mode))


# ---- the engine ----

class Engine:
    def __init__(self, program, support, folder):
        self.folder = folder
        os.makedirs(os.path.join(folder, "support"))
        shutil.copy(os.path.join(support, "SUPPORT.BNK"), os.path.join(folder, "support"))
        self.env = dict(os.environ)
        self.env["APATH"] = "support"
        # Profiles and keys of the engine stay inside the folder.
        self.env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        self.env["HOME"] = folder
        self.program = program
        self.process = None
        self.out_path = os.path.join(folder, ".engine-output")
        self.err_path = os.path.join(folder, ".engine-errors")

    def start(self, port):
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([self.program, str(port)], cwd=self.folder,
                                            env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)
        note("engine started: %s %d" % (self.program, port))

    def wait(self, limit=REPLY_LIMIT):
        try:
            return self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure("the engine did not end within %d s" % limit)

    def console(self, script):
        """A console session of the same program in the same folder: its output and status."""
        proc = subprocess.run([self.program, "-c"], cwd=self.folder, env=self.env,
                              input=script.encode("latin-1"), capture_output=True,
                              timeout=REPLY_LIMIT)
        return proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1"), proc.returncode

    def output(self):
        texts = []
        for path in (self.out_path, self.err_path):
            try:
                with open(path, "rb") as f:
                    texts.append(f.read().decode("latin-1"))
            except OSError:
                texts.append("")
        return texts

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def accept_engine(listener, engine):
    """The engine's connection to our port; it must come while the engine runs."""
    deadline = time.monotonic() + REPLY_LIMIT
    listener.settimeout(0.2)
    while time.monotonic() < deadline:
        try:
            sock, _ = listener.accept()
            return sock
        except socket.timeout:
            if engine.process.poll() is not None:
                raise Failure("the engine ended (%d) before it connected"
                              % engine.process.returncode)
    raise Failure("the engine did not connect within %d s" % REPLY_LIMIT)


# ---- the session ----

DISPLAY_A = ("\r\nSERIES   A     1 JUN 2020 \r\n"
             " 1980  :      1.00       2.00       3.00       4.00       5.00       6.00 \r\n"
             "    Sample ANNUAL over    6 periods from 1980 to 1985 \r\n")

# Commands of the main road with their whole reply: output, request text, mode.
COMMANDS = [
    ("SET DATE 2020:6:1;", "    Creating the bank file: WORK.BNK\r\n", "", 0),
    ("SERIES A = 1, 2, 3, 4, 5, 6;",
     "    Sample ANNUAL over    6 periods from 1980 to 1985 \r\n", "", 0),
    ("DISPLAY A;", DISPLAY_A, "", 0),
    ("TELL 'hello';", "hello\r\n", "", 0),
    # A command that writes nothing ends with an empty output and mode 0.
    ("SET OBEY ECHO;", "", "", 0),
    # An error at the client's own level ends the command with mode 2.
    ("NOSUCH;", "    Cannot find: PROCEDURE   NOSUCH \r\n", "", 2),
    ("TELL 'after the error';", "after the error\r\n", "", 0),
    ("OPEN KEEP;", "    Creating the bank file: KEEP.BNK\r\n", "", 0),
    ("SERIES KEEP:X = 1.5, 2.5, 3.5;",
     "    Sample ANNUAL over    3 periods from 1980 to 1982 \r\n", "", 0),
]


def greet(link):
    """The client's empty message; the engine answers with the ready byte 0."""
    link.send([], "greeting")
    r = link.receive()
    ready = r.byte()
    r.done()
    check("ready byte", ready, 0)
    check("ready message", r.wire, bytes.fromhex("24 01 00"))


def signal_setup(link):
    """Request 35: the port of the interrupt endpoint and the key that the second connection
    presents there, as an attaching client does; after the engine's answer 0 the connection
    carries bare interrupt bytes."""
    r = link.call(byte(35), "signal set-up")
    service = r.text()
    key = r.text()
    answer = r.byte()
    r.done()
    check("signal set-up answer", answer, 0)
    check_that("signal port is a decimal port number",
               re.fullmatch(rb"[1-9][0-9]{0,4}", service) and int(service) < 65536, service)
    check_that("signal key is 128 bits in hexadecimal", re.fullmatch(rb"[0-9a-f]{32}", key), key)
    signals = connect(int(service), link.name + " interrupt")
    r = signals.call(text(key), "interrupt key")
    answer = r.byte()
    r.done()
    check("interrupt key answer", answer, 0)
    note("%s: interrupt channel connected to port %s" % (link.name, service.decode()))
    return signals.sock


def step_commands(s):
    for command, output, request, mode in COMMANDS:
        expect_execute(s.a, command, output, mode, request)


def step_procedure_error(s):
    """Inside a procedure an error asks the client what to do (mode 1); abandoning the
    procedure ends the command with mode 2."""
    for line in ("PROCEDURE FAILS;", "TELL 'before';", "NOSUCH;"):
        expect_execute(s.a, line, "", 1, "Command?")
    expect_execute(s.a, "END;", "", 0)
    expect_execute(s.a, "FAILS;",
                   "before\r\n    Cannot find: PROCEDURE   NOSUCH \r\n ** FAILS    2\r\n", 1,
                   "Error action (abort, suspend, continue):")
    expect_execute(s.a, "ABORT", "", 2)
    expect_execute(s.a, "TELL 'next';", "next\r\n", 0)


def step_prompt(s):
    """A prompt travels as mode 1 with its text; an empty answer is an answer."""
    expect_execute(s.a, "ACCEPT TYPE LABEL Y PROMPT 'Again?';", "", 1, "Again?")
    expect_execute(s.a, "", "", 0)
    expect_execute(s.a, "ACCEPT TYPE LABEL Z PROMPT 'Name?';", "", 1, "Name?")
    expect_execute(s.a, "MixedCase", "", 0)
    expect_execute(s.a, "QUERY ARGS;",
                   "    Z              ASSIGN         MixedCase\r\n"
                   "    Y              ASSIGN         \r\n")


def long_output(lines):
    command = "FOR I = 1 TO %d; TELL 'line #I of the long output'; END;" % lines
    whole = "".join("line %d of the long output\r\n" % i for i in range(1, lines + 1))
    return command, whole


def step_output_pieces(s):
    """A full output area is handed over (mode 6, "SMQC") at the first line end that leaves
    fewer than 255 characters of room, and the pieces join to the whole text. No reply text
    exceeds 64000 characters, so a larger size still hands over before that."""
    command, whole = long_output(12)
    expect_execute(s.a, command, whole, 0)
    for size, lines in [(300, 12), (65535, 3000)]:
        command, whole = long_output(lines)
        area = min(size, 64001)
        pieces = []
        output, request, mode = execute(s.a, command, size1=size)
        while mode == 6 and len(pieces) < 50:
            check("request text of a full area", request, "SMQC")
            pieces.append(output)
            output, request, mode = execute(s.a, "", size1=size)
        check("mode after the last piece", (request, mode), ("", 0))
        pieces.append(output)
        check_that("%d lines at size %d come in more than one piece" % (lines, size),
                   len(pieces) > 1, [len(p) for p in pieces])
        for n, piece in enumerate(pieces[:-1]):
            # What was pending before the piece's last line did not yet call for a handover.
            before_last = len(piece) - len(piece[:-2].rsplit("\r\n", 1)[-1]) - 2
            check_that("piece %d of %d lines at size %d is handed over at the first line end "
                       "past %d characters" % (n, lines, size, area - 255),
                       piece.endswith("\r\n") and before_last <= area - 255 < len(piece),
                       (len(piece), before_last))
        check("pieces of %d lines at size %d joined" % (lines, size), "".join(pieces), whole)


def step_cut_to_sizes(s):
    """Reply texts leave room in the client's area for the 0 it stores after them (size - 1
    characters at most), the request text's included: a client that offers no room gets no
    text at all."""
    cases = [
        ("TELL 'hello';", {"size1": 3}, ("he", "SMQC", 6)),
        ("", {"size1": 3}, ("", "", 0)),
        ("TELL 'hello';", {"size1": 0}, ("", "SMQC", 6)),
        ("", {"size1": 0}, ("", "", 0)),
        ("ACCEPT TYPE LABEL Y PROMPT 'Again?';", {"size2": 3}, ("", "Ag", 1)),
        ("yes", {}, ("", "", 0)),
        ("ACCEPT TYPE LABEL Y PROMPT 'Again?';", {"size2": 0}, ("", "", 1)),
        ("yes", {}, ("", "", 0)),
        ("TELL 'hello';", {"size1": 3, "size2": 2}, ("he", "S", 6)),
        ("", {}, ("", "", 0)),
        ("TELL 'hello';", {"size1": 1, "size2": 1}, ("", "", 6)),
        ("", {}, ("", "", 0)),
    ]
    for command, sizes, want in cases:
        check("reply to %r with %s" % (command, sizes), execute(s.a, command, **sizes), want)


def descendants_running(pid, program):
    """Whether a process below pid runs the program (read from /proc)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().split(b"\0")[0]
        except OSError:
            continue
        parent = int(stat[stat.rindex(b")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), command))
    below = [pid]
    while below:
        for child, command in children.get(below.pop(), []):
            if os.path.basename(command) == program:
                return True
            below.append(child)
    return False


def step_interrupt(s):
    """A byte on the interrupt channel stops a long command."""
    s.a.send(byte(1) + text("SYSTEM 'sleep 60';") + word(OUTPUT_SIZE) + word(REQUEST_SIZE),
             "execute a long command")
    deadline = time.monotonic() + REPLY_LIMIT
    while not descendants_running(s.engine.process.pid, b"sleep"):
        check_that("the long command started", time.monotonic() < deadline, "no sleep process")
        time.sleep(0.05)
    s.signal_a.sendall(b"\x02")
    note("A: interrupt byte sent")
    r = s.a.receive()
    output, request, mode = r.text(), r.text(), r.word()
    r.done()
    check("reply to the interrupted command", (output, request, mode),
          (b"    The system command ended with status: 130\r\n ** Stopped by a break\r\n",
           b"", 2))
    expect_execute(s.a, "TELL 'going on';", "going on\r\n")


def step_config(s):
    """Request 24: the idle limit is setting 1; a setting the engine does not know is read
    and skipped whatever its kind, and the answer is the word 0."""
    cases = [
        ("idle limit 600 s", word(1) + word(1) + word(2) + word(1) + word(600)),
        ("unknown setting of long reals, then the idle limit",
         word(2) + word(9) + word(6) + word(2) + real(1.5) + real(-2.0)
         + word(1) + word(2) + word(1) + word(900)),
        ("unknown settings of every kind",
         word(8) + word(7) + word(1) + word(2) + byte(1) + byte(2)
         + word(7) + word(2) + word(1) + word(5) + word(7) + word(3) + word(1) + word(0xFFFF)
         + word(7) + word(4) + word(1) + lint(-7) + word(7) + word(5) + word(1)
         + [("sreal", 0x3FC00000)] + word(7) + word(6) + word(1) + real(0.25)
         + word(7) + word(7) + word(3) + boolean(1) + boolean(0) + boolean(1)
         + word(7) + word(8) + word(2) + chars("ok")),
        ("a setting of an unknown kind carries no values",
         word(2) + word(7) + word(9) + word(3) + word(1) + word(2) + word(1) + word(900)),
        ("no entries", word(0)),
    ]
    for label, items in cases:
        r = s.a.call(byte(24) + items, "config: " + label)
        answer = r.word()
        r.done()
        check("config answer (%s)" % label, answer, 0)
        check("config reply bytes (%s)" % label, r.wire, bytes.fromhex("24 02 00 00"))
    expect_execute(s.a, "TELL 'configured';", "configured\r\n")


def disconnect(link, want):
    r = link.call(byte(0), "disconnect")
    answer = r.byte()
    r.done()
    check("%s: disconnect answer" % link.name, answer, want)


def share(link):
    r = link.call(byte(23), "share")
    location, key, answer = r.text(), r.text(), r.byte()
    r.done()
    return location, key, answer


def attach(port, key, name):
    link = connect(port, name)
    r = link.call(text(key), "attach with key %r" % key)
    answer = r.byte()
    r.done()
    return link, answer


def step_share(s):
    """The only client may not go; a share port and its key let a second client in, once."""
    disconnect(s.a, 1)
    location, key, answer = share(s.a)
    check("share answer", answer, 0)
    check_that("share location is a port", re.fullmatch(rb"[1-9][0-9]{0,4}", location),
               location)
    check_that("share key is 128 bits in hexadecimal", re.fullmatch(rb"[0-9a-f]{32}", key), key)
    check("a second share while the port is open", share(s.a), (b"", b"", 1))
    # The listening port is no client: the only client still may not go.
    disconnect(s.a, 1)
    port = int(location)
    near = key[:-1] + (b"1" if key[-1:] == b"0" else b"0")
    for wrong in (b"", near, key + b"0", key.upper() if key != key.upper() else b"x"):
        link, answer = attach(port, wrong, "B?")
        check("attach with a wrong key %r" % wrong, answer, 1)
        link.expect_closed()
        link.close()
    s.b, answer = attach(port, key, "B")
    check("attach with the right key", answer, 0)
    s.signal_b = signal_setup(s.b)
    try:
        third = socket.create_connection(("127.0.0.1", port), timeout=5)
    except OSError:
        third = None
    if third is not None:
        third.close()
        raise Failure("the share port still takes connections after its attach")
    expect_execute(s.b, "TELL 'second client';", "second client\r\n")
    expect_execute(s.a, "TELL 'first client';", "first client\r\n")
    # The console's output goes to whichever client sent the command.
    expect_execute(s.b, "DISPLAY A;", DISPLAY_A)
    disconnect(s.b, 0)
    s.b.expect_closed()
    s.b.close()
    s.signal_b.close()
    s.b = None
    disconnect(s.a, 1)
    expect_execute(s.a, "TELL 'alone again';", "alone again\r\n")


# Requests the engine answers by resetting the channel: code 16, the codes above 35, and the
# client stub's invalid request.
RESET_REQUESTS = [
    ("code 16", byte(16)),
    ("code 36 with items", byte(36) + word(7) + text("x")),
    ("code 200", byte(200)),
    ("invalid request", byte(254) + word(12345) + chars("garbage")),
]


def step_reset(s):
    """The reset is the single byte "'" in place of a reply; after it the channel is back at
    the start of a message and the next request is served."""
    for label, items in RESET_REQUESTS:
        s.a.send(items, label)
        wire = s.a.receive_wire()
        check("reply to the %s" % label, wire, bytes([RESET]))
        expect_execute(s.a, "TELL 'after the reset';", "after the reset\r\n")


def step_stop(s):
    """STOP ends the command with mode 0; the stopping engine then lets its client go with
    byte 0 and ends with status 0."""
    expect_execute(s.a, "STOP;", "", 0)
    disconnect(s.a, 0)
    s.a.expect_closed()
    check("interrupt channel after the end", s.signal_a.recv(1), b"")
    status = s.engine.wait()
    out, err = s.engine.output()
    check("engine exit status", status, 0)
    check("engine's own output", out, "")
    check("engine's error output", err, "")
    present = sorted(n for n in os.listdir(s.engine.folder) if n.upper().endswith(".BNK"))
    check("bank files left behind", present, ["KEEP.BNK", "WORK.BNK"])


def step_bank_read_back(s):
    """The banks the session wrote are whole: a console session reads them back."""
    out, err, status = s.engine.console("OPEN KEEP;\nDISPLAY KEEP:X, A;\nSTOP;\n")
    want = ("    Work bank opened\n"
            "    Created  1 JUN 2020 and updated  1 JUN 2020 \n"
            "\n"
            "SERIES   KEEP:X     1 JUN 2020 \n"
            " 1980  :      1.50       2.50       3.50 \n"
            "    Sample ANNUAL over    3 periods from 1980 to 1982 \n"
            + DISPLAY_A.replace("\r\n", "\n"))
    check("console session reading the banks back", out, want)
    check("console session status", status, 0)
    check("console session error output", err, "")


# ---- the lookup, data and file services ----
# State when they run: ANNUAL, PERIOD 1980 to 1985; WORK holds A = 1..6 (1980-1985), KEEP holds
# X = 1.5, 2.5, 3.5 (1980-1982); the search order is WORK, KEEP, SUPPORT.

def reals(r, n):
    return [r.real() for _ in range(n)]


def step_open_banks(s):
    """Request 2: the open banks by list kind; the count counts every name even when the text
    is cut to the size."""
    cases = [
        (0, 200, b"WORK,KEEP", 2, 1, 0),
        (1, 200, b"WORK,KEEP", 2, 1, 0),
        (2, 200, b"KEEP", 1, 0, 0),
        (0, 5, b"WORK", 2, 1, 0),
        (0, 0, b"", 2, 1, 0),
    ]
    for kind, size, names, count, first, status in cases:
        r = s.a.call(byte(2) + byte(kind) + word(size),
                     "open banks kind %d size %d" % (kind, size))
        got = (r.text(), r.word(), r.word(), r.word())
        r.done()
        check("open banks kind %d size %d" % (kind, size), got, (names, count, first, status))
    r = s.a.call(byte(2) + byte(9) + word(200), "open banks of an unknown kind")
    names, _, _, status = r.text(), r.word(), r.word(), r.word()
    r.done()
    check("open banks of an unknown kind", (names, status), (b"", 1))


def step_bank_state(s):
    """Request 14: 1 writable, 0 read-only, -1 not open; a blank name is the first bank."""
    for name, state in [("WORK", 1), ("keep", 1), ("SUPPORT", 0), ("NOSUCH", -1), ("", 1)]:
        r = s.a.call(byte(14) + text(name), "bank state of %r" % name)
        got = r.sword()
        r.done()
        check("bank state of %r" % name, got, state)


def step_frequency_name(s):
    """Request 12: the name of a frequency code, cut to the size; the session keeps its own."""
    cases = [(100, 100, b"ANNUAL"), (600, 100, b"SEMIANNUAL"), (200, 100, b"QUARTERLY"),
             (300, 100, b"MONTHLY"), (200, 5, b"QUAR"), (100, 1, b"")]
    for code, size, name in cases:
        r = s.a.call(byte(12) + lint(code) + word(size), "frequency name of %d" % code)
        got = (r.text(), r.word())
        r.done()
        check("frequency name of %d size %d" % (code, size), got, (name, 0))
    check_session_period(s, 80, 85)


def period_group(r):
    kind = r.word()
    group = [kind, r.word(), r.word()]
    if kind == 8:
        group.append(r.word())
    return group


def check_session_period(s, first, last):
    """Request 33: frequency, the PERIOD dates as period groups, and the period codes."""
    r = s.a.call(byte(33), "query frequency and period")
    frequency = r.lint()
    first_group = period_group(r)
    first_code = r.lint()
    last_group = period_group(r)
    last_code = r.lint()
    r.done()
    check("session frequency and period codes", (frequency, first_code, last_code),
          (100, first, last))
    # An annual PERIOD is a year, or the calendar days that begin and end it (the month of a
    # calendar date counted from 0 or from 1).
    check_that("first PERIOD date", first_group in (
        [0, 1900 + first, 0], [8, 1900 + first, 0, 1], [8, 1900 + first, 1, 1]), first_group)
    check_that("last PERIOD date", last_group in (
        [0, 1900 + last, 0], [8, 1900 + last, 11, 31], [8, 1900 + last, 12, 31]), last_group)


def step_query_period(s):
    check_session_period(s, 80, 85)


def export(s, names, current, all_found, date_row, keep, capacity=1000, frequency=0, first=0,
           last=0):
    r = s.a.call(byte(5) + text(names) + boolean(current) + boolean(all_found)
                 + boolean(date_row) + boolean(keep) + lint(capacity) + lint(frequency)
                 + lint(first) + lint(last), "export %r" % names)
    head = (r.lint(), r.lint(), r.lint(), r.word(), r.word())
    rows = head[3] + (1 if date_row else 0)
    values = [reals(r, head[4]) for _ in range(rows)]
    status = r.word()
    r.done()
    return head, values, status


M = MISSING


def step_export(s):
    """Request 5: rows of a list of series, with a row of date codes first when asked."""
    cases = [
        ("stored ranges narrowed, date row", ("A,KEEP:X", 0, 1, 1, 1),
         (100, 80, 82, 2, 3),
         [[198001.0, 198101.0, 198201.0], [1.0, 2.0, 3.0], [1.5, 2.5, 3.5]]),
        ("session range, date row", ("A,KEEP:X", 1, 1, 1, 0),
         (100, 80, 85, 2, 6),
         [[198001.0, 198101.0, 198201.0, 198301.0, 198401.0, 198501.0],
          [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [1.5, 2.5, 3.5, M, M, M]]),
        ("a missing series leaves no row", ("A,NOSUCH,KEEP:X", 0, 0, 0, 0),
         (100, 80, 82, 2, 3), [[1.0, 2.0, 3.0], [1.5, 2.5, 3.5]]),
        ("a missing series kept as a row of missing values", ("A,NOSUCH,KEEP:X", 0, 0, 0, 1),
         (100, 80, 82, 3, 3), [[1.0, 2.0, 3.0], [M, M, M], [1.5, 2.5, 3.5]]),
        ("the session range given by the client", ("A", 0, 1, 0, 0, 1000, 100, 82, 84),
         (100, 82, 84, 1, 3), [[3.0, 4.0, 5.0]]),
    ]
    for label, args, head, values in cases:
        got = export(s, *args)
        check("export: " + label, got, (head, values, 0))
    (_, _, _, _, _), _, status = export(s, "A,NOSUCH", 0, 1, 0, 0)
    check("export with a missing series when all must be found: status", status, 1)
    check_session_period(s, 80, 85)


def compute(s, expression, capacity=1000, frequency=0, first=0, last=0):
    r = s.a.call(byte(8) + text(expression) + lint(capacity) + lint(frequency) + lint(first)
                 + lint(last), "compute %r" % expression)
    head = (r.lint(), r.lint(), r.lint(), r.word(), r.word())
    count = r.word()
    values = reals(r, count)
    status = r.word()
    r.done()
    return head, values, status


def step_compute(s):
    """Request 8: an expression's values over the session's periods, missing outside its own
    range, at most the capacity."""
    cases = [
        (("A*2",), (100, 80, 85, 1, 6), [2.0, 4.0, 6.0, 8.0, 10.0, 12.0]),
        (("KEEP:X+1",), (100, 80, 85, 1, 3), [2.5, 3.5, 4.5, M, M, M]),
        (("A*2", 2), (100, 80, 85, 1, 6), [2.0, 4.0]),
        (("A*2", 1000, 100, 81, 83), (100, 81, 83, 1, 3), [4.0, 6.0, 8.0]),
    ]
    for args, head, values in cases:
        check("compute %r" % (args,), compute(s, *args), (head, values, 0))
    check_session_period(s, 80, 85)


def header(s, name, size):
    r = s.a.call(byte(18) + text(name) + word(size) + lint(0), "header of %r" % name)
    got = (r.lint(), r.lint(), r.lint(), r.lint(), r.text(), r.text(), r.word())
    r.done()
    return got


def step_store_and_header(s):
    """Request 19 stores a series (the periods past the values given are missing); request 18
    reads its header back."""
    r = s.a.call(byte(19) + text("S19") + text("Stored label") + text("From the replay")
                 + lint(100) + lint(81) + lint(84) + lint(2) + real(7.0) + real(8.0) + word(0),
                 "store S19")
    status = r.word()
    r.done()
    check("store status", status, 0)
    check("S19 computed back", compute(s, "S19"), ((100, 80, 85, 2, 5), [M, 7.0, 8.0, M, M, M], 0))
    # The stamp is the session's date: 1 June 2020 (day, month << 5, years since 1980 << 9).
    stamp = 1 | 6 << 5 | 40 << 9
    check("header of S19", header(s, "S19", 100),
          (stamp, 100, 81, 84, b"Stored label", b"From the replay", 0))
    check("header of S19 cut to size 6", header(s, "S19", 6),
          (stamp, 100, 81, 84, b"Store", b"From ", 0))
    check("header of S19 with size 1", header(s, "S19", 1), (stamp, 100, 81, 84, b"", b"", 0))
    check("status of the header of a missing series", header(s, "NOSUCH", 100)[6], 1)


def batch_item(item_id, name, expression):
    return byte(1) + word(item_id) + text(name) + text(expression) + text("ignored")


def step_batch(s):
    """Request 32: a batch of compute items answered in one reply; an item whose series does
    not exist gives no record."""
    items = (byte(32) + batch_item(7, "first", "A*10") + batch_item(8, "lost", "NOSUCH+1")
             + batch_item(9, "second", "KEEP:X") + byte(4) + word(100) + lint(50) + word(0))
    r = s.a.call(items, "batch of three items")
    check("batch status", r.sword(), 0)
    records = []
    while True:
        item_status = r.sword()
        if item_status != 0:
            break
        item_id, kind, name = r.word(), r.word(), r.text()
        series_status = r.sword()
        check("series status of item %d" % item_id, series_status, 0)
        frequency, first, last, n = r.lint(), r.lint(), r.lint(), r.lint()
        records.append((item_id, kind, name, frequency, first, last, reals(r, n)))
    check("item status after the last item", item_status, -1)
    final = r.sword()
    r.done()
    check("final batch status", final, 0)
    check("number of item records", len(records), 2)
    check("first item", records[0], (7, 2, b"first", 100, 80, 85,
                                     [10.0, 20.0, 30.0, 40.0, 50.0, 60.0]))
    item_id, kind, name, frequency, first, last, values = records[1]
    check("second item", (item_id, kind, name, frequency, first), (9, 2, b"second", 100, 80))
    # A plain series reference is the series itself: its stored range or the session's.
    check_that("second item's values", (last, values) in (
        (82, [1.5, 2.5, 3.5]), (85, [1.5, 2.5, 3.5, M, M, M])), (last, values))

    items = byte(32)
    for n in range(21):
        items += batch_item(n, "item%d" % n, "A+%d" % n)
    items += byte(4) + word(100) + lint(50) + word(0)
    r = s.a.call(items, "batch of 21 items")
    got = r.sword()
    r.word()
    r.done()
    check("status of a batch of 21 items", got, 1)


def download(s, name, size):
    r = s.a.call(byte(21) + text(name) + word(size), "download %r size %d" % (name, size))
    got = (r.text(), r.word())
    r.done()
    return got


def step_files(s):
    """Requests 22 and 21: a text file written and read back with CR LF line ends; a name
    without an extension takes LST."""
    r = s.a.call(byte(22) + text("uptest") + text("one\r\ntwo\r\n"), "upload uptest")
    status = r.word()
    r.done()
    check("upload status", status, 0)
    path = os.path.join(s.engine.folder, "uptest.LST")
    check_that("uploaded file on disk", os.path.exists(path), os.listdir(s.engine.folder))
    with open(path, "rb") as f:
        check("uploaded file's lines", f.read().replace(b"\r\n", b"\n"), b"one\ntwo\n")
    cases = [("uptest", 100, (b"one\r\ntwo\r\n", 0)),
             ("uptest.LST", 100, (b"one\r\ntwo\r\n", 0)),
             ("uptest", 5, (b"one\r", 0)),
             ("uptest", 6, (b"one\r\n", 0)),
             ("nosuch", 100, (b"", 1))]
    for name, size, want in cases:
        check("download %r size %d" % (name, size), download(s, name, size), want)


def step_model_members(s):
    """Request 11: the members of a model that MODEL stored, by selection (1 active, 2 the
    others, 6 all, others none); a version shows only when it is not the default EQUATION
    version; a blank name is the current model; a model that is not there fails."""
    for command in ["SET EQUATION AUTOFIT NO;", "EQUATION MEA Y = X;",
                    "EQUATION MEB.V2 X = Y;", "EQUATION MEC Z = Y;",
                    "MODEL <AUTO NO> MM = MEA, MEB.V2, MEC;"]:
        output, request, mode = execute(s.a, command)
        check("reply mode of %r" % command, (request, mode), ("", 0))
        check_that("no error from %r" % command, " ** " not in output, output)
    cases = [
        ("MM", 6, 200, (b"MEA,MEB.V2,MEC", 3, 0)),
        ("MM", 1, 200, (b"MEA,MEB.V2,MEC", 3, 0)),
        ("MM", 2, 200, (b"", 0, 0)),
        ("MM", 9, 200, (b"", 0, 0)),
        ("", 6, 200, (b"MEA,MEB.V2,MEC", 3, 0)),
        ("NOSUCH", 6, 200, (b"", 0, 1)),
    ]
    for name, selection, size, want in cases:
        r = s.a.call(byte(11) + text(name) + byte(selection) + word(size),
                     "members of %r selection %d" % (name, selection))
        got = (r.text(), r.word(), r.word())
        r.done()
        check("members of %r selection %d" % (name, selection), got, want)
    # An excluded equation moves from the active selection to the other one.
    output, request, mode = execute(s.a, "EXCLUDE MEB.V2;")
    check("reply mode of EXCLUDE", (request, mode), ("", 0))
    check_that("no error from EXCLUDE", " ** " not in output, output)
    for selection, want in [(1, (b"MEA,MEC", 2, 0)), (2, (b"MEB.V2", 1, 0)),
                            (6, (b"MEA,MEB.V2,MEC", 3, 0))]:
        r = s.a.call(byte(11) + text("MM") + byte(selection) + word(200),
                     "members after EXCLUDE, selection %d" % selection)
        got = (r.text(), r.word(), r.word())
        r.done()
        check("members after EXCLUDE, selection %d" % selection, got, want)


def step_table_requests(s):
    """TABLE asks the client with request 104 before it computes the table; only a first byte
    1 accepts. The print requests go after the table is written, their texts tab-separated;
    the client's answer to them is read and not used."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tools", "fixtures"))
    import gen_table_fixtures as fixtures
    for name, version in (("OLD.TAB", 1009), ("NEW.TAB", 1017)):
        with open(os.path.join(s.engine.folder, name), "wb") as f:
            f.write(fixtures.basic(version).encode())
    for command in ("SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;",
                    "SERIES SALES = 1, 2, 3, 4;", "SERIES COSTS = 5, 6, 7, 8;"):
        check("reply mode of %r" % command, execute(s.a, command)[2], 0)
    # An older file is printed whatever the answer; the request names both files.
    expect_execute(s.a, "TABLE USING OLD PRITYPE=0;", "", 104, "?")
    expect_execute(s.a, "\x01", "    Printing OLD.TAB\r\n", 101, "OLD.PRI\tOLD.TAB")
    expect_execute(s.a, "done", "", 0)
    # A newer file refused by the client is printed too, with request 102.
    expect_execute(s.a, "TABLES USING NEW PRITYPE=0;", "", 104, "?")
    expect_execute(s.a, "1", "    Printing NEW.TAB\r\n", 102, "NEW.PRI\tNEW.TAB")
    expect_execute(s.a, "", "", 0)
    # A sheet without the tables program's consent is left to the user.
    for kind, answer in ((5, "\x02"), (6, "")):
        expect_execute(s.a, "TABLE USING NEW PRITYPE=%d WORKBOOK=BOOK;" % kind, "", 104, "?")
        expect_execute(s.a, answer, " ** Use Tables Obey to save BOOK.PRI\r\n", 0)
    # Text files ask too, but their answer changes nothing.
    expect_execute(s.a, "TABLE USING NEW PRITYPE=3 PRINTSET=2;", "", 104, "?")
    expect_execute(s.a, "\x01", "    Saving NEW.PRI\r\n", 0)
    with open(os.path.join(s.engine.folder, "NEW.PRI"), "rb") as f:
        check_that("tab-separated text", b"Sales\t" in f.read(), "NEW.PRI")
    step_table_hand_over(s, fixtures)


def step_table_hand_over(s, fixtures):
    """The hand-over file goes with requests 100 (the tables program asked for it), 102 (a
    newer file the client takes to print) and 105/106 (a sheet): one line a grid line, one
    field a column; a label running over columns is one field whose tabs follow it."""
    t = fixtures.basic(1017)
    # The reader spreads the free line space over the text columns: column 1 is 72 wide, the
    # others 70, one blank between. The label runs from column 1 into column 3.
    label = b"Regional sales of the year, " * 6
    t.grid += [(8, 1, label.decode()), (8, 4, "$DATE")]
    with open(os.path.join(s.engine.folder, "HAND.TAB"), "wb") as f:
        f.write(t.encode())
    expected = (b"Sales table".ljust(73) + b"\r\n"
                b"\r\n" +
                b"Sales".ljust(73) + b"\t1.0\t2.0\t3.0\t4.0\r\n" +
                b"Costs".ljust(73) + b"\t5.0\t6.0\t7.0\t8.0\r\n" +
                b"Margin".ljust(73) + b"\t(4.0)\t(4.0)\t(4.0)\t(4.0)\r\n"
                b"\r\n" +
                b"a     b".ljust(73) + b"\r\n" +
                label.ljust(73 + 71 + 71) + b"\t\t\t$DATE\r\n")

    def hand_over(name, wanted=expected):
        with open(os.path.join(s.engine.folder, name), "rb") as f:
            check("hand-over file %s" % name, f.read(), wanted)

    # The tables program's own call: no 104, only the output name. It keeps the table's text
    # itself: the file holds the computed cells alone.
    expect_execute(s.a, "TABLES <GO> FSTABLES USING HAND PRINAME=FIRST;", "", 100, "FIRST.PRI")
    expect_execute(s.a, "", "", 0)
    hand_over("FIRST.PRI", b"\r\n\r\n"
              b"\t1.0\t2.0\t3.0\t4.0\r\n"
              b"\t5.0\t6.0\t7.0\t8.0\r\n"
              b"\t(4.0)\t(4.0)\t(4.0)\t(4.0)\r\n")
    # A newer file the client accepts to print is handed over, not printed.
    expect_execute(s.a, "TABLE USING HAND PRITYPE=0;", "", 104, "?")
    expect_execute(s.a, "\x01yes", "    Printing HAND.TAB\r\n", 102, "HAND.PRI\tHAND.TAB")
    expect_execute(s.a, "", "", 0)
    hand_over("HAND.PRI")
    # Sheets: names, the sheet without its trailing blanks, row and column.
    for kind, line, options, fields in (
            (5, "    Saving to Excel BOOK.PRI", "WORKBOOK=BOOK", "BOOK.PRI\tSHEET1\t1\t1"),
            (6, "    Saving text to Excel HAND.XLS", "SHEET='Data  ' ROW=3 COLNAME=AB",
             "HAND.XLS\tData\t3\t28")):
        expect_execute(s.a, "TABLE USING HAND PRITYPE=%d PRINAME=SHEET%d %s;"
                       % (kind, kind, options), "", 104, "?")
        expect_execute(s.a, "\x01", line + "\r\n", 100 + kind,
                       "SHEET%d.PRI\tHAND.TAB\t%s" % (kind, fields))
        expect_execute(s.a, "", "", 0)
        hand_over("SHEET%d.PRI" % kind)
    # The series dialog of the tables program: no request, no output, success.
    expect_execute(s.a, "TABLES <GO> FSSERIES USING HAND;", "", 0)


SERVICE_STEPS = [
    step_open_banks,
    step_bank_state,
    step_frequency_name,
    step_query_period,
    step_export,
    step_compute,
    step_store_and_header,
    step_batch,
    step_files,
    step_model_members,
]


# ---- running ----

class Session:
    def __init__(self, engine):
        self.engine = engine
        self.a = None
        self.b = None
        self.signal_a = None
        self.signal_b = None


def open_session(engine):
    """Starts the engine on a port of ours and makes the greeting and the interrupt channel."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    try:
        engine.start(listener.getsockname()[1])
        s = Session(engine)
        s.a = Link(accept_engine(listener, engine), "A")
    finally:
        listener.close()
    greet(s.a)
    s.signal_a = signal_setup(s.a)
    return s


def step_idle_time_out(s):
    """A session whose client stays silent past the idle limit ends in order, and fails."""
    r = s.a.call(byte(24) + word(1) + word(1) + word(2) + word(1) + word(1), "idle limit 1 s")
    answer = r.word()
    r.done()
    check("config answer", answer, 0)
    s.a.expect_closed()
    status = s.engine.wait()
    out, err = s.engine.output()
    check("engine's output after the idle limit", out, "Timed out\nError code is    15\n")
    check("engine exit status after the idle limit", status, 1)
    check("engine's error output", err, "")


MAIN_STEPS = [
    step_commands,
    step_procedure_error,
    step_prompt,
    step_output_pieces,
    step_cut_to_sizes,
    step_interrupt,
    step_config,
    step_share,
    step_reset,
]

END_STEPS = [step_stop, step_bank_read_back]


def run(program, support, folder, services):
    engine = Engine(program, support, os.path.join(folder, "main"))
    try:
        s = open_session(engine)
        steps = MAIN_STEPS + (SERVICE_STEPS if services else []) + END_STEPS
        for step in steps:
            note("== %s" % step.__name__)
            step(s)
    finally:
        engine.stop()
    if services:
        note("== a session of its own: the table requests")
        engine = Engine(program, support, os.path.join(folder, "tables"))
        try:
            s = open_session(engine)
            step_table_requests(s)
            expect_execute(s.a, "STOP;", "", 0)
            disconnect(s.a, 0)
            s.a.expect_closed()
            check("engine exit status after the tables", s.engine.wait(), 0)
        finally:
            engine.stop()
    note("== a second session: the idle limit")
    engine = Engine(program, support, os.path.join(folder, "idle"))
    try:
        step_idle_time_out(open_session(engine))
    finally:
        engine.stop()
    return engine


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--support", default=os.environ.get("APATH", ""),
                        help="folder of SUPPORT.BNK (default: APATH)")
    parser.add_argument("--services", action="store_true",
                        help="replay the lookup, data and file requests too")
    parser.add_argument("--keep", action="store_true", help="keep the session folder")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.support, "SUPPORT.BNK")):
        print("no SUPPORT.BNK in %r (give APATH or --support)" % args.support)
        return 2
    folder = tempfile.mkdtemp(prefix="rpc_session.")
    try:
        run(os.path.abspath(args.engine), args.support, folder, args.services)
    except (Failure, WireError, OSError, subprocess.SubprocessError) as e:
        print("\n".join(TRACE))
        for name in ("main", "tables", "idle"):
            for path in (".engine-output", ".engine-errors"):
                full = os.path.join(folder, name, path)
                if os.path.exists(full):
                    with open(full, "rb") as f:
                        print("--- %s/%s:\n%s" % (name, path, f.read().decode("latin-1")))
        print("FAILED: %s" % e)
        return 1
    finally:
        if args.keep:
            print("session folder kept: %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    print("rpc session: every reply as expected%s" % (" (with services)" if args.services else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
