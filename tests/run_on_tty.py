#!/usr/bin/env python3
"""Runs a program with a pseudo-terminal as its standard input and gives it the lines of our
own standard input there, as if someone typed them; standard output and error stay ours.
The terminal neither echoes nor edits: the bytes arrive as they are, a line at a time. When
they are all given, an end-of-file key follows. Exits with the program's status."""
import os
import pty
import subprocess
import sys
import termios
import threading


def main():
    data = sys.stdin.buffer.read()
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)
    attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ISIG | termios.IEXTEN)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    eof = bytes([attrs[6][termios.VEOF][0] if isinstance(attrs[6][termios.VEOF], bytes)
                 else attrs[6][termios.VEOF]])
    program = subprocess.Popen(sys.argv[1:], stdin=slave)
    os.close(slave)

    def feed():
        try:
            os.write(master, data)
            if data and not data.endswith(b"\n"):
                os.write(master, b"\n")
            os.write(master, eof)
        except OSError:
            pass  # the program has gone before it read everything

    threading.Thread(target=feed, daemon=True).start()
    status = program.wait()
    os.close(master)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
