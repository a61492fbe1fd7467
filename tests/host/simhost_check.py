#!/usr/bin/env python3
"""Checks of the simulated host on its own: its base-95 numbers and checksums, and a TCP
session driven by a bare client of the datagram protocol (log-in, the handshake checked,
a refused log-in, refused and damaged datagrams, a stalled host)."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import simhost  # noqa: E402


class Numbers(unittest.TestCase):
    def test_base95_table(self):
        for value, digits, text in [(0, 2, "  "), (4464, 2, "N~"), (424174, 3, "N~~"),
                                    (-1, 2, "O!"), (-(2**31), 5, "O    "),
                                    (2**31 - 1, 5, None)]:
            encoded = simhost.encode95(value, digits)
            if text is not None:
                self.assertEqual(encoded, text, value)
            self.assertEqual(simhost.decode95(encoded), value)

    def test_checksum_of_a_multiple_of_95_is_negative(self):
        self.assertEqual(simhost.checksum(" " * 95), -3039)
        self.assertEqual(simhost.checksum("AB"), 131)


class Client:
    """The engine's side of the exchange, reduced to what the checks need."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.pending = b""

    def login(self, user="analyst", password="s3cret"):
        self.sock.sendall(b"0\0" + user.encode() + b"\0" + password.encode() + b"\0comserve\0")
        return self.sock.recv(1)

    def char(self):
        if not self.pending:
            self.pending = self.sock.recv(4096)
            if not self.pending:
                raise EOFError()
        c, self.pending = self.pending[:1], self.pending[1:]
        return c.decode("latin-1")

    def prompt(self):
        c = self.char()
        assert c == ".", repr(c)

    def line(self):
        out = ""
        while True:
            c = self.char()
            if c == "\n":
                return out
            out += c

    def send(self, text):
        self.prompt()
        self.sock.sendall(text.encode("latin-1") + b"\n")

    def checked(self, body, header="~"):
        return (header + simhost.encode95(len(body), 2) + body
                + simhost.encode95(simhost.checksum(body), 3))


def handshake_request(checked_wanted=True):
    w = simhost.Writer()
    w.char("F")
    w.small(0)
    w.number(220099, 5)
    w.number(1750, 3)
    w.boolean(True)
    w.boolean(True)
    w.small(6)
    for code, version in [(2, 3), (4, 3), (8, 5), (12, 3), (14, 4), (28, 3)]:
        w.small(code)
        w.small(version)
    w.boolean(True)
    w.boolean(True)
    for _ in range(3):
        w.small(1)
    w.boolean(checked_wanted)
    w.boolean(True)
    return w.text()


class Sessions(unittest.TestCase):
    def start(self, *options):
        self.folder = tempfile.mkdtemp()
        address = os.path.join(self.folder, "port")
        self.transcript = os.path.join(self.folder, "transcript")
        self.host = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "simhost.py"), "tcp", address, self.transcript,
             "--time-limit", "2", "--max-seconds", "20"] + list(options))
        for _ in range(200):
            if os.path.exists(address):
                break
            time.sleep(0.02)
        with open(address) as f:
            self.client = Client(int(f.read()))
        return self.client

    def tearDown(self):
        self.client.sock.close()
        self.host.kill()
        self.host.wait()
        shutil.rmtree(self.folder)

    def lines(self):
        with open(self.transcript) as f:
            return f.read().splitlines()

    def test_handshake_checked_then_hang_up(self):
        client = self.start()
        self.assertEqual(client.login(), b"\0")
        client.send(client.checked(handshake_request()))
        self.assertEqual(client.line(), "}")
        reply = client.line()
        self.assertEqual(reply[0], "~")
        body = reply[3:-3]
        self.assertEqual(simhost.decode95(reply[1:3]), len(body))
        self.assertEqual(simhost.decode95(reply[-3:]), simhost.checksum(body))
        r = simhost.Reader(body)
        self.assertEqual(r.char(), "F")
        self.assertEqual(r.number(5), 30100)
        self.assertEqual(r.number(3), 1750)
        client.send("}")
        client.send("^H")
        time.sleep(0.2)
        self.assertIn("# request 2: H", self.lines())
        self.assertIn("# hang-up", self.lines())

    def test_refused_log_in(self):
        client = self.start("--refuse")
        self.assertEqual(client.login(), b"\x01")
        self.assertNotIn("s3cret", "\n".join(self.lines()))

    def test_refused_and_damaged_datagrams(self):
        client = self.start("--fault", "1:nak=2", "--fault", "1:badsum=1")
        client.login()
        request = client.checked(handshake_request())
        client.send(request)
        self.assertEqual(client.line(), "]")
        client.send("`" + request[1:])
        self.assertEqual(client.line(), "]")
        client.send("`" + request[1:])
        self.assertEqual(client.line(), "}")
        reply = client.line()
        self.assertNotEqual(simhost.decode95(reply[-3:]), simhost.checksum(reply[3:-3]))
        client.send("]")
        reply = client.line()
        self.assertEqual(reply[0], "`")
        self.assertEqual(simhost.decode95(reply[-3:]), simhost.checksum(reply[3:-3]))

    def test_stalled_host_sends_no_prompt(self):
        client = self.start("--fault", "1:stall")
        client.login()
        client.sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            client.char()


if __name__ == "__main__":
    unittest.main()
