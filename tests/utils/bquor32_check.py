#!/usr/bin/env python3
"""The background runner bquor32 from its command line, as a scheduled job runs it.

Each run starts the real engine through the command dialog library, with the settings in a
scratch BQUORIN.INI, and writes one line to BQUORIN.LOG in the user's scratch folder. Command
files are found in the current folder, along PATH and along APATH (".cmd" added to a name without
a dot); the log's lines must keep their layout byte for byte: the date and time, " ** " before a
failure or four blanks, the message. "clear" in any case empties the log.
Usage: bquor32_check.py path/to/bquor32 path/to/squor32 support-folder
"""
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d( \*\* |    )(.*)$")


def main():
    bquor32, squor32, support = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="bquor32_check_") as top:
        work = os.path.join(top, "work")
        jobs_path = os.path.join(top, "jobs on path")
        jobs_apath = os.path.join(top, "jobs_apath")
        config = os.path.join(top, "config", "Veltran")
        run = os.path.join(top, "run")
        for folder in (work, jobs_path, jobs_apath, config, run):
            os.makedirs(folder)
        os.chmod(run, 0o700)
        with open(os.path.join(config, "BQUORIN.INI"), "w") as ini:
            ini.write("[Login]\nAutoStart=0\n[WindowsLogin]\nProgramName=%s\nWorkDir=%s\n"
                      % (squor32, work))
        jobs = {
            os.path.join(work, "here.cmd"): "SET FREQ ANNUAL;\nSET PERIOD 2000 2001;\nSERIES HERE = 1, 2;\n",
            os.path.join(jobs_path, "onpath.cmd"): "SERIES ONPATH = 3;\n",
            os.path.join(jobs_apath, "onapath.job"): "SERIES ONAPATH = 4;\n",
        }
        for path, text in jobs.items():
            with open(path, "w") as f:
                f.write(text)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        env["XDG_CONFIG_HOME"] = os.path.join(top, "config")
        env["XDG_RUNTIME_DIR"] = run
        env["PATH"] = '"%s";%s' % (jobs_path, env.get("PATH", ""))
        env["APATH"] = support + ":" + jobs_apath
        log = os.path.join(run, "veltran-tmp", "BQUORIN.LOG")

        def bq(*args):
            return subprocess.run([bquor32, *args], cwd=work, env=env, timeout=120,
                                  stdin=subprocess.DEVNULL, capture_output=True).returncode

        def messages():
            with open(log, "rb") as f:
                data = f.read()
            assert data.endswith(b"\n"), data
            out = []
            for line in data[:-1].split(b"\n"):
                m = LINE.match(line)
                assert m, "log line out of layout: %r" % line
                out.append(("!" if m.group(1) == b" ** " else "") + m.group(2).decode())
            return out

        failures = []

        def expect(what, got, want):
            if got != want:
                failures.append("%s: got %r, want %r" % (what, got, want))

        expect("here", bq("here"), 0)
        expect("on PATH", bq("onpath.cmd"), 0)
        expect("on APATH", bq("onapath.job"), 0)
        expect("missing", bq("missing"), 2)
        expect("folder not there", bq("nowhere/onpath"), 2)
        expect("log", messages(), [
            "Completed " + os.path.join(work, "here.cmd"),
            "Completed " + os.path.join(jobs_path, "onpath.cmd"),
            "Completed " + os.path.join(jobs_apath, "onapath.job"),
            "!Cannot find missing",
            "!Cannot find nowhere/onpath",
        ])
        with open(os.path.join(config, "BQUORIN.INI")) as ini:
            expect("AutoStart kept", "AutoStart=0" in ini.read(), True)
        with open(os.path.join(work, "WORK.BNK"), "rb") as bank:
            data = bank.read()
        for name in (b"HERE", b"ONPATH", b"ONAPATH"):
            expect("series " + name.decode(), name in data, True)
        expect("clear", bq("Clear"), 0)
        expect("cleared log", messages(), ["Clear " + log])
        os.remove(log)
        expect("clear without a log", bq("CLEAR"), 0)
        expect("no line without a log", os.path.exists(log), False)
        for f in failures:
            print("FAIL", f)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
