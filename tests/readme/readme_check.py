#!/usr/bin/env python3
"""Runs the examples of README.md in order, as a newcomer types them.

A block fenced as ```quorin is typed at the engine's console in the folder data (a session of
its own, as ./run.sh starts it); a block fenced as ```sh is run by bash at the top of the
repository. Blocks of any other kind (```text) show a form and are not run. Every block must
succeed: a session with exit status 0 (no command failed), a shell block with status 0.

The repository is stood in for by a scratch folder that links every top-level entry of the
source tree but build and data, with build/release linked to the build tree under test, so
that the paths the README gives are the ones used. Programs a block starts in the background
(the test host, the test web service) are ended with the run.

Usage: readme_check.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import signal
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"^```(\w+)\n(.*?)^```\n", re.S | re.M)


def blocks(readme):
    return [(m.group(1), m.group(2)) for m in BLOCK.finditer(readme)]


def main():
    source, build = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(os.path.join(source, "README.md")) as f:
        examples = blocks(f.read())
    if not any(kind == "quorin" for kind, _ in examples):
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
        try:
            for number, (kind, text) in enumerate(examples, 1):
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
            for group in groups:
                try:
                    os.killpg(group, signal.SIGTERM)
                except ProcessLookupError:
                    pass
    if failures:
        print("%d README blocks failed" % failures)
        return 1
    print("every README example ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
