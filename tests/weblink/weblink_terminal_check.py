#!/usr/bin/env python3
"""The web link's questions for the link data, answered at a real terminal: squor32 -c runs
on a pseudo-terminal, connects with a link file whose values hold "*", and each case types
its answers as the engine asks, the way a person would. For each case the terminal must show
exactly the questions and what was typed, a password never; the test data service must get
the typed user and password as its authorization, and no password may reach a request line,
the engine's traces or its output. The end of the input or a terminal that goes away while a
question waits fails the link with a message and ends the engine; the terminal's modes are
then as they were. A script fed from a file to an engine whose output is a terminal cannot
answer, and says so.

usage: weblink_terminal_check.py SQUOR32
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from weblink_check import HERE, start_service  # noqa: E402

PASSWORD = "Tw1light-Kettle"
PROXY_PASSWORD = "Quiet.Harbour9"
WAIT = 60  # seconds the engine may take to show what is expected of it

HIDDEN = ("Password:", "Proxy password:")  # questions whose answer the terminal must not show
EOF = "<end of input>"  # the answer: the end-of-file key at the start of the line
HANGUP = "<hang up>"  # the answer: the terminal goes away

NO_ANSWER = "The link file asks for link data, but no one can answer!"
LINKED = "    Linked to the host\r\n"

DIRECT = "[WEBLINK]\nSERVER=localhost:{DIRECT}\nSECURE=NO\nWAIT_TIME=20\n"
THROUGH_PROXY = ("[WEBLINK]\nSERVER=data.invalid\nSECURE=NO\nUSE_PROXY=YES\n"
                 "PROXY=127.0.0.1:{PROXY}\nWAIT_TIME=20\n")
FIRST_LINK = "link.asp?userid=alice&billingid=NO&protocol=0 HTTP/1.1"

# name, link file, the questions and answers in order, the request lines the services log
# (None: the link fails for want of an answer), and whether the commands come from a file.
CASES = [
    ("user and password asked, the answer's blanks trimmed",
     DIRECT + "USERID=*\nPASSWORD=*\n",
     [("User ID:", "  alice "), ("Password:", PASSWORD)],
     ["GET /" + FIRST_LINK + "\tauth=ok\tproxy=-"], False),
    ("only the value holding a star is asked",
     DIRECT + "USERID=alice\nPASSWORD=Tw1*\n",
     [("Password:", PASSWORD)],
     ["GET /" + FIRST_LINK + "\tauth=ok\tproxy=-"], False),
    ("a billing ID asked",
     DIRECT + "USERID=alice\nPASSWORD=" + PASSWORD + "\nBILLINGID=*\n",
     [("Billing ID:", "D-42")],
     ["GET /link.asp?userid=alice&billingid=D-42&protocol=0 HTTP/1.1\tauth=ok\tproxy=-"],
     False),
    ("a proxy's fields are not asked when no proxy is in use",
     DIRECT + "USERID=*\nPASSWORD=" + PASSWORD + "\nPROXY_USERID=*\nPROXY_PASSWORD=*\n",
     [("User ID:", "alice")],
     ["GET /" + FIRST_LINK + "\tauth=ok\tproxy=-"], False),
    ("every field asked, the proxy's too",
     THROUGH_PROXY + "USERID=*\nPASSWORD=*\nPROXY_USERID=*\nPROXY_PASSWORD=*\n",
     [("User ID:", "alice"), ("Password:", PASSWORD), ("Proxy user ID:", "pat"),
      ("Proxy password:", PROXY_PASSWORD)],
     ["GET http://data.invalid/" + FIRST_LINK + "\tauth=ok\tproxy=none",
      "GET http://data.invalid/" + FIRST_LINK + "\tauth=ok\tproxy=ok"], False),
    ("the end of the input at the user ID",
     DIRECT + "USERID=*\nPASSWORD=*\n",
     [("User ID:", EOF)], None, False),
    ("the end of the input at the password",
     DIRECT + "USERID=*\nPASSWORD=*\n",
     [("User ID:", "alice"), ("Password:", EOF)], None, False),
    ("the terminal goes away at the password",
     DIRECT + "USERID=*\nPASSWORD=*\n",
     [("User ID:", "alice"), ("Password:", HANGUP)], None, False),
    ("a script run at a terminal cannot answer",
     DIRECT + "USERID=*\nPASSWORD=*\n",
     [], None, True),
]



class Failure(Exception):
    pass


class Terminal:
    """The engine on a pseudo-terminal: what it shows, and typing at it."""

    def __init__(self, engine, work, env, script=None):
        self.master, self.slave = os.openpty()
        self.modes = termios.tcgetattr(self.slave)
        self.shown = b""
        self.seen = 0  # how much of `shown` the case has looked at
        stdin = self.slave
        if script is not None:
            stdin = open(script, "rb")
        self.errors = open(os.path.join(work, "stderr.txt"), "w+")
        self.engine = subprocess.Popen([engine, "-c"], stdin=stdin, stdout=self.slave,
                                       stderr=self.errors, cwd=work, env=env,
                                       start_new_session=True)
        if script is not None:
            stdin.close()

    def read(self, timeout):
        if self.master is None:
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.shown += data
        return bool(data)

    def expect(self, text):
        """Waits until `text` shows; gives what showed before it since the last look."""
        wanted = text.encode("latin-1")
        deadline = time.monotonic() + WAIT
        while True:
            at = self.shown.find(wanted, self.seen)
            if at >= 0:
                before = self.shown[self.seen:at].decode("latin-1")
                self.seen = at + len(wanted)
                return before
            if self.engine.poll() is not None and not self.read(0.2):
                raise Failure("the engine ended before showing %r" % text)
            if time.monotonic() > deadline:
                raise Failure("no %r within %d s" % (text, WAIT))
            self.read(0.2)

    def type(self, text):
        os.write(self.master, text.encode("latin-1"))

    def end_of_input(self):
        self.type(chr(self.modes[6][termios.VEOF][0]))

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def finish(self):
        """Waits for the engine's end; its status and the output it showed."""
        try:
            status = self.engine.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.engine.kill()
            self.engine.wait()
            raise Failure("the engine did not end within %d s" % WAIT)
        while self.read(0.2):
            pass
        return status

    def close(self):
        if self.engine.poll() is None:
            self.engine.kill()
            self.engine.wait()
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)
        self.errors.close()


def command(terminal, line):
    """Types a command line once the engine asks for one, and sees it shown."""
    terminal.expect("Command? ")
    terminal.type(line + "\r")
    terminal.expect(line + "\r\n")


def check_case(engine, services, case):
    name, link, dialog, expected_requests, scripted = case
    work = tempfile.mkdtemp(prefix="weblink_tty_")
    terminal = None
    try:
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK"),
                    os.path.join(work, "support"))
        with open(os.path.join(work, "QUORIN.LIN"), "w") as f:
            f.write(link.format(DIRECT=services["direct"][1], PROXY=services["proxy"][1]))
        env = dict(os.environ, APATH="support", QUORIN_WEBLINK_TRACE="1")
        # No display: the web link runs headless, with no tray icon and no pauses.
        for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy",
                    "all_proxy", "ALL_PROXY", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(key, None)
        logged = {key: log_size(service) for key, service in services.items()}

        script = None
        if scripted:
            script = os.path.join(work, "connect.cmd")
            with open(script, "w") as f:
                f.write("SET COMMUNICATE DRIVER=WEBLINK;\nCONNECT;\n")
        terminal = Terminal(engine, work, env, script)
        if not scripted:
            command(terminal, "SET COMMUNICATE DRIVER=WEBLINK;")
            command(terminal, "CONNECT;")
        dialog_shown = ""
        gone = False
        for prompt, answer in dialog:
            dialog_shown += terminal.expect(prompt + " ") + prompt + " "
            if answer == EOF:
                terminal.end_of_input()
            elif answer == HANGUP:
                terminal.hang_up()
                gone = True
            else:
                terminal.type(answer + "\r")
        after = ""  # what showed after the last answer, up to the link's outcome
        if gone:
            pass
        elif expected_requests is None:
            # With its input at an end the engine stops after the failed command.
            after = terminal.expect(NO_ANSWER + "\r\n")
            terminal.expect(" ** The connection could not be made\r\n")
        else:
            after = terminal.expect(LINKED)
            command(terminal, "QUERY CONNECT ACTIVE;")
            terminal.expect("ACTIVE         YES\r\n")
            command(terminal, "DISCONN;")
            terminal.expect("    Unlinked from the host\r\n")
            terminal.expect("Command? ")
            terminal.end_of_input()
        status = terminal.finish()

        problems = []
        # What the terminal shows of the questions: each question, then what was typed and
        # the end of the line, but nothing of a password.
        wanted = ""
        for prompt, answer in dialog:
            wanted += prompt + " "
            if answer == HANGUP:
                break
            # The end of the input ends the question's line too.
            if answer != EOF and prompt not in HIDDEN:
                wanted += answer
            wanted += "\r\n"
        # Then the outcome: the failure at once, or the session's messages with no question.
        dialog_shown += after
        rest = dialog_shown[len(wanted):]
        if gone or not dialog:
            pass
        elif not dialog_shown.startswith(wanted):
            problems.append("the terminal showed %r, not %r" % (dialog_shown, wanted))
        elif expected_requests is None and rest:
            problems.append("before the failure the terminal showed %r" % rest)
        elif any(prompt in rest for prompt, _ in dialog):
            problems.append("a question came again: %r" % rest)
        shown = terminal.shown.decode("latin-1")
        terminal.errors.seek(0)
        errors = terminal.errors.read()
        requests = []
        for key, service in services.items():
            requests += log_lines(service, logged[key])
        for secret in (PASSWORD, PROXY_PASSWORD):
            if secret in shown:
                problems.append("the terminal showed a password")
            if secret in errors:
                problems.append("a trace or an error holds a password")
            if any(secret in line for line in requests):
                problems.append("a logged request holds a password")
        if requests != (expected_requests or []):
            problems.append("requests %r, not %r" % (requests, expected_requests or []))
        # A session whose link failed ends with the status of a failed command.
        if status != (0 if expected_requests else 2):
            problems.append("the engine ended with status %d" % status)
        if gone:
            if "ERROR: " in errors and "Sanitizer" in errors:
                problems.append("a sanitizer report")
        else:
            modes = termios.tcgetattr(terminal.slave)
            if modes != terminal.modes:
                problems.append("the terminal's modes were left changed: %r, were %r"
                                % (modes, terminal.modes))
            if scripted and ("User ID:" in shown or NO_ANSWER not in shown):
                problems.append("a script was asked, or not told: %r" % shown)
        if problems:
            print("%s: %s" % (name, "; ".join(problems)))
            print(errors[-2000:])
        return not problems
    except Failure as failure:
        print("%s: %s" % (name, failure))
        if terminal is not None:
            print("shown: %r" % terminal.shown.decode("latin-1")[-2000:])
        return False
    finally:
        if terminal is not None:
            terminal.close()
        shutil.rmtree(work, ignore_errors=True)


def log_size(service):
    try:
        return os.path.getsize(os.path.join(service[2], "requests.log"))
    except OSError:
        return 0


def log_lines(service, start):
    try:
        with open(os.path.join(service[2], "requests.log")) as f:
            f.seek(start)
            return f.read().splitlines()
    except OSError:
        return []


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="weblink_tty_services_")
    services = {}
    try:
        common = ["--user", "alice", "--password", PASSWORD, "--fixture",
                  os.path.join(HERE, "e2e_fixture.py")]
        for key, extra in (("direct", []),
                           ("proxy", ["--mode", "proxy", "--proxy-user", "pat",
                                      "--proxy-password", PROXY_PASSWORD])):
            where = os.path.join(folder, key)
            process, port = start_service(common + extra, where)
            services[key] = (process, port, where)
        failed = [case[0] for case in CASES if not check_case(engine, services, case)]
    finally:
        for process, _, _ in services.values():
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    for name in failed:
        print("FAILED: " + name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
