#!/usr/bin/env python3
"""The web link end to end: each case under cases/ runs the real squor32 -c on NAME.cmd
against test data services (server.py), one per line of NAME.args (that line's options).
"{HERE}" in NAME.args is this folder. NAME.lin is the link file, written as QUORIN.LIN in the run folder with {PORT1}, {PORT2}
... replaced by the services' ports and {DIR} by the run folder. The engine's output, ports
put back as {PORT1} ..., must equal NAME.out; the request lines the services logged, each
prefixed with its service's number, must equal NAME.requests. No logged line may hold a
password of the link file. When the first service speaks TLS, its CA is the one trusted, unless its line begins with
"untrusted".
With a NAME.trace the engine runs with the web link's traces on, and each line of that file
must be among the trace lines; no trace may hold a password either. With QUORIN_BLESS=1 the
expected files are written instead.

usage: weblink_check.py SQUOR32 [CASE...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")
ENGINE_LIMIT = 120  # seconds a case may take


def start_service(args, folder):
    os.makedirs(folder)
    service = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--dir",
                                folder] + args, stdout=subprocess.PIPE, text=True)
    line = service.stdout.readline()
    if not line.startswith("PORT "):
        service.kill()
        raise RuntimeError("the test service did not start")
    return service, line.split()[1]


def compare(path, actual, bless):
    if bless:
        with open(path, "w") as f:
            f.write(actual)
        return True
    with open(path) as f:
        expected = f.read()
    if expected == actual:
        return True
    import difflib
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True),
                                               actual.splitlines(True), path, "actual"))
    return False


def run_case(engine, name, bless):
    base = os.path.join(CASES, name)
    with open(base + ".args") as f:
        lines = [line.replace("{HERE}", HERE).split() for line in f.read().splitlines()
                 if line.strip()]
    untrusted = bool(lines) and lines[0][:1] == ["untrusted"]
    if untrusted:
        lines[0] = lines[0][1:]
    work = tempfile.mkdtemp(prefix="weblink_")
    services = []
    try:
        support = os.path.join(os.path.dirname(os.path.abspath(engine)), "support",
                               "SUPPORT.BNK")
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(support, os.path.join(work, "support"))
        ports = []
        for number, args in enumerate(lines, 1):
            service, port = start_service(args, os.path.join(work, "service%d" % number))
            services.append(service)
            ports.append(port)
        with open(base + ".lin") as f:
            link = f.read()
        for number, port in enumerate(ports, 1):
            link = link.replace("{PORT%d}" % number, port)
        link = link.replace("{DIR}", work)
        with open(os.path.join(work, "QUORIN.LIN"), "w") as f:
            f.write(link)
        passwords = [m.group(1).strip() for m in re.finditer(r"PASSWORD\s*=(.*)", link)]
        env = dict(os.environ, APATH="support")
        # No display: the web link runs headless, with no tray icon and no pauses.
        for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy",
                    "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(key, None)
        if "--tls" in lines[0] and not untrusted:
            env["SSL_CERT_FILE"] = os.path.join(work, "service1", "ca.pem")
        traced = os.path.exists(base + ".trace")
        if traced:
            env["QUORIN_WEBLINK_TRACE"] = "1"
        with open(base + ".cmd") as f:
            run = subprocess.run([engine, "-c"], stdin=f, capture_output=True, text=True,
                                 cwd=work, env=env, timeout=ENGINE_LIMIT)
        output = run.stdout
        for number, port in enumerate(ports, 1):
            output = output.replace(port, "{PORT%d}" % number)
        requests = ""
        for number in range(1, len(ports) + 1):
            log = os.path.join(work, "service%d" % number, "requests.log")
            if os.path.exists(log):
                with open(log) as f:
                    requests += "".join("%d %s" % (number, line) for line in f)
        ok = True
        for password in passwords:
            if password and password in requests:
                print("%s: a logged request holds a password" % name)
                ok = False
        if traced:
            traces = set(run.stderr.splitlines())
            with open(base + ".trace") as f:
                for line in f.read().splitlines():
                    if line not in traces:
                        print("%s: no trace %r" % (name, line))
                        ok = False
            for password in passwords:
                if password and password in run.stderr:
                    print("%s: a trace holds a password" % name)
                    ok = False
        ok = compare(base + ".out", output, bless) and ok
        ok = compare(base + ".requests", requests, bless) and ok
        if not ok:
            sys.stdout.write(run.stderr[-2000:])
        return ok
    finally:
        for service in services:
            service.kill()
            service.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or sorted(leaf[:-4] for leaf in os.listdir(CASES)
                                   if leaf.endswith(".cmd"))
    bless = os.environ.get("QUORIN_BLESS") == "1"
    failed = [name for name in names if not run_case(engine, name, bless)]
    for name in failed:
        print("FAILED: " + name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
