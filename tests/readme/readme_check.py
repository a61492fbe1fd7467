#!/usr/bin/env python3
"""Runs the examples of README.md in order, as a newcomer types them.

A block fenced as ```quorin is typed at the engine's console in the folder data (a session of
its own, as ./run.sh starts it); a block fenced as ```sh is run by bash at the top of the
repository. Blocks of any other kind (```text) show a form and are not run. Every block must
succeed: a session with exit status 0 (no command failed), a shell block with status 0.

A block fenced as ```quorin postgres needs a PostgreSQL server on this machine: the run starts
a scratch cluster with dbdrivers/testdata/pg_cluster.sh, listening on 127.0.0.1 at a free port
that every block finds in PGPORT, and stops it at the end. Without PostgreSQL's programs such
blocks are left out, and when every other block succeeded the run ends with status 77
(skipped).

The repository is stood in for by a scratch folder that links every top-level entry of the
source tree but build and data, with build/release linked to the build tree under test, so
that the paths the README gives are the ones used. Programs a block starts in the background
(the test host, the test web service) are ended with the run.

Usage: readme_check.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"^```(\w+)(?: (\w+))?\n(.*?)^```\n", re.S | re.M)
SKIPPED = 77


def blocks(readme):
    return [(m.group(1), m.group(2), m.group(3)) for m in BLOCK.finditer(readme)]


def postgres_missing():
    """What is missing to start a scratch cluster; empty when nothing is."""
    if not shutil.which("pg_config") or not shutil.which("psql"):
        return "pg_config or psql is not on the PATH"
    bindir = subprocess.run(["pg_config", "--bindir"], capture_output=True,
                            text=True).stdout.strip()
    for program in ("initdb", "pg_ctl"):
        if not os.access(os.path.join(bindir, program), os.X_OK):
            return "%s is not in %s" % (program, bindir or "pg_config's bindir")
    return ""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ScratchCluster:
    """The driver tests' throwaway cluster, listening on 127.0.0.1 too."""

    def __init__(self, source, root, env):
        self.script = os.path.join(source, "dbdrivers", "testdata", "pg_cluster.sh")
        self.schema = os.path.join(source, "dbdrivers", "cvnsql1", "schema_postgres.sql")
        self.state = os.path.join(root, "pg_cluster.state")
        self.env = env

    def start(self):
        # A port free a moment ago may be taken by another run before the server binds it.
        for _ in range(3):
            self.env["PGPORT"] = str(free_port())
            run = subprocess.run(["sh", self.script, "start", self.state, self.schema,
                                  "127.0.0.1"], env=self.env, capture_output=True, text=True,
                                 timeout=120)
            if run.returncode == 0:
                return ""
        return run.stderr or "the scratch cluster did not start"

    def stop(self):
        subprocess.run(["sh", self.script, "stop", self.state], env=self.env,
                       capture_output=True, timeout=120)


def main():
    source, build = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(os.path.join(source, "README.md")) as f:
        examples = blocks(f.read())
    if not any(kind == "quorin" for kind, _, _ in examples):
        print("README.md holds no engine examples")
        return 1
    failures = 0
    groups = []
    with tempfile.TemporaryDirectory() as root:
        for entry in os.listdir(source):
            if entry not in ("build", "data") and not entry.startswith("."):
                os.symlink(os.path.join(source, entry), os.path.join(root, entry))
        os.makedirs(os.path.join(root, "build"))
        os.symlink(build, os.path.join(root, "build", "release"))
        data = os.path.join(root, "data")
        os.makedirs(data)
        env = dict(os.environ)
        env["APATH"] = os.path.join(build, "engine", "support")
        env["HOME"] = root
        env["XDG_CONFIG_HOME"] = os.path.join(root, ".config")
        cluster = None
        skipped = 0
        missing = ""
        if any(needs == "postgres" for _, needs, _ in examples):
            missing = postgres_missing()
            if missing:
                print("PostgreSQL blocks left out: %s" % missing)
            else:
                cluster = ScratchCluster(source, root, env)
        try:
            if cluster:
                why = cluster.start()
                if why:
                    print("FAILED: the scratch PostgreSQL cluster did not start\n%s" % why)
                    return 1
            for number, (kind, needs, text) in enumerate(examples, 1):
                if needs == "postgres" and missing:
                    skipped += 1
                    continue
                if kind == "quorin":
                    run = subprocess.run([os.path.join(build, "engine", "squor32"), "-c"],
                                         input=text, cwd=data, env=env, capture_output=True,
                                         text=True, timeout=120)
                elif kind == "sh":
                    # Output through files: a program left running in the background keeps
                    # a pipe open, and the block would never seem to end.
                    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
                        process = subprocess.Popen(["bash", "-euo", "pipefail", "-c", text],
                                                   cwd=root, env=env, stdout=out, stderr=err,
                                                   stdin=subprocess.DEVNULL, text=True,
                                                   start_new_session=True)
                        groups.append(process.pid)
                        process.wait(timeout=120)
                        out.seek(0)
                        err.seek(0)
                        run = subprocess.CompletedProcess(process.args, process.returncode,
                                                          out.read(), err.read())
                else:
                    continue
                print("--- block %d (%s)\n%s" % (number, kind, text), end="")
                print(run.stdout, end="")
                if run.returncode != 0:
                    failures += 1
                    print("FAILED: block %d ended with status %d\n%s" %
                          (number, run.returncode, run.stderr))
        finally:
            if cluster:
                cluster.stop()
            for group in groups:
                try:
                    os.killpg(group, signal.SIGTERM)
                except ProcessLookupError:
                    pass
    if failures:
        print("%d README blocks failed" % failures)
        return 1
    if skipped:
        print("%d README blocks were left out: %s" % (skipped, missing))
        return SKIPPED
    print("every README example ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
