#!/usr/bin/env python3
"""The engine's host link end to end: each case under cases/ runs the real squor32 -c on
NAME.cmd against the simulated host (started here with the arguments of NAME.args, over
TCP on 127.0.0.1 or a pseudo-terminal) and compares the engine's output with NAME.out and
the host's transcript with NAME.transcript. In the script, {PORT} becomes the host's TCP
port; for a pseudo-terminal the profile's [Ports] entry COM1 names the terminal. Files of
NAME.files are copied into the run folder first, {PORT} replaced there too. NAME.break, when
present, holds a line of the host's transcript: once the host has written it, the engine gets
a break (SIGINT). With QUORIN_BLESS=1 the expected files are written instead.

usage: host_link_check.py [--cases=FOLDER] SQUOR32 [CASE...]   (FOLDER under this one;
default cases)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")
ENGINE_LIMIT = 120  # seconds a case may take
BREAK_LIMIT = 20  # seconds a case may take after its break
# Objects carry the day they were stored, and the host's transcript shows it: the engine runs
# on the day the expected files were written, its clock still moving, its timers untouched.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
CASE_DAY = "@2026-12-15 12:00:00"


def wait_for(path, host):
    for _ in range(500):
        if os.path.exists(path):
            with open(path) as f:
                return f.read().strip()
        if host.poll() is not None:
            raise RuntimeError("the simulated host ended early")
        time.sleep(0.02)
    raise RuntimeError("the simulated host did not start")


def run_with_break(engine, script, work, env, transcript, marker):
    """Runs the engine on the script and sends it a break (SIGINT) once the host's transcript
    holds the marker line; from then on the engine has BREAK_LIMIT seconds to end."""
    engine_process = subprocess.Popen([engine, "-c"], stdin=subprocess.PIPE, cwd=work,
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = {}

    def collect():
        output["out"], output["err"] = engine_process.communicate(script.encode())

    reader = threading.Thread(target=collect)
    reader.start()
    deadline = time.monotonic() + ENGINE_LIMIT
    while reader.is_alive() and time.monotonic() < deadline:
        with open(transcript) as f:
            if marker in f.read().splitlines():
                break
        time.sleep(0.05)
    # The engine is waiting for the host by now; a moment more and it is deep in the wait.
    time.sleep(0.3)
    if engine_process.poll() is None:
        engine_process.send_signal(signal.SIGINT)
    reader.join(BREAK_LIMIT)
    if reader.is_alive():
        engine_process.kill()
        reader.join()
        output["err"] = (output.get("err") or b"") + b"the engine did not end after its break\n"
        return subprocess.CompletedProcess(engine_process.args, -9, output["out"],
                                           output["err"])
    return subprocess.CompletedProcess(engine_process.args, engine_process.returncode,
                                       output["out"], output["err"])


def run_case(engine, name, bless):
    base = os.path.join(CASES, name)
    with open(base + ".args") as f:
        args = f.read().split()
    mode = args[0]
    work = tempfile.mkdtemp(prefix="host_link_")
    try:
        support = os.path.join(os.path.dirname(os.path.abspath(engine)), "support",
                               "SUPPORT.BNK")
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(support, os.path.join(work, "support"))
        address = os.path.join(work, ".address")
        transcript = os.path.join(work, ".transcript")
        host = subprocess.Popen([sys.executable, os.path.join(HERE, "simhost.py"), mode,
                                 address, transcript, "--max-seconds", str(ENGINE_LIMIT)]
                                + args[1:])
        try:
            where = wait_for(address, host)
            if os.path.isdir(base + ".files"):
                for leaf in os.listdir(base + ".files"):
                    # Bytes as they are: some fixtures hold every byte value.
                    with open(os.path.join(base + ".files", leaf), "rb") as f:
                        text = f.read().replace(b"{PORT}", where.encode())
                    with open(os.path.join(work, leaf), "wb") as f:
                        f.write(text)
            env = dict(os.environ, APATH="support",
                       XDG_CONFIG_HOME=os.path.join(work, ".config"),
                       LD_PRELOAD=FAKETIME, FAKETIME=CASE_DAY, FAKETIME_DONT_FAKE_MONOTONIC="1",
                       # The clock's library comes before the sanitizer's in a test build.
                       ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                           "verify_asan_link_order=0"])))
            if mode == "pty":
                folder = os.path.join(work, ".config", "Veltran")
                os.makedirs(folder)
                with open(os.path.join(folder, "WQUORIN.INI"), "w") as f:
                    f.write("[Ports]\nCOM1=%s\n" % where)
            with open(base + ".cmd") as f:
                script = f.read().replace("{PORT}", where if mode == "tcp" else "")
            if os.path.exists(base + ".break"):
                with open(base + ".break") as f:
                    marker = f.read().strip("\n")
                result = run_with_break(engine, script, work, env, transcript, marker)
            else:
                result = subprocess.run([engine, "-c"], input=script.encode(), cwd=work,
                                        env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=ENGINE_LIMIT)
        finally:
            # The host has written every line once the engine is gone: give it a moment
            # to note the closed connection, then end it.
            time.sleep(0.2)
            host.kill()
            host.wait()
        actual = {".out": result.stdout.decode("latin-1"),
                  ".transcript": open(transcript).read()}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failures = []
    for suffix, text in actual.items():
        if bless:
            with open(base + suffix, "w") as f:
                f.write(text)
            continue
        with open(base + suffix) as f:
            expected = f.read()
        if text != expected:
            failures.append(suffix)
            sys.stdout.write("--- %s%s differs; it was:\n%s\n" % (name, suffix, text))
    if result.returncode not in (0, 2):
        failures.append("status %d" % result.returncode)
        sys.stdout.write(result.stderr.decode("latin-1"))
    return failures


def main():
    global CASES
    argv = sys.argv[1:]
    if argv and argv[0].startswith("--cases="):
        CASES = os.path.join(HERE, argv.pop(0)[len("--cases="):])
    engine = os.path.abspath(argv[0])
    if not os.path.exists(FAKETIME):
        sys.stdout.write("the faketime library is missing: %s (scripts/deps.sh installs it)\n"
                         % FAKETIME)
        return 1
    names = argv[1:] or sorted(n[:-5] for n in os.listdir(CASES) if n.endswith(".args"))
    bless = os.environ.get("QUORIN_BLESS") == "1"
    failed = []
    for name in names:
        problems = run_case(engine, name, bless)
        print("%-32s %s" % (name, "FAILED " + ", ".join(problems) if problems else "ok"))
        if problems:
            failed.append(name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
