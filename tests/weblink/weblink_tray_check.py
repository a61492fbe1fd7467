#!/usr/bin/env python3
"""The web link's tray icon on a display: run on an X server of its own (xvfb-run) with trayer
as the tray host, squor32 -c opens a web link session against the test data service and,
while the session is open, the tray host must draw the engine's icon in one of its state
colours. The screen is kept as tray.png in the working folder. Exits 77 (skipped) when trayer
or ImageMagick's import is not installed.

With --no-library the engine is run from a copy standing without its tray library: the session
must still succeed, headless, with no icon on the screen.

usage: weblink_tray_check.py [--no-library] SQUOR32
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from weblink_check import start_service  # noqa: E402

# The icon's fill for each state: running / not connected, idle, sending, receiving,
# resolving, contacting.
STATE_COLOURS = {"#828282", "#28A03C", "#285AD2", "#E68C14", "#DCC81E", "#A03CBE"}
TRAY_AREA = "160x40+0+0"  # where trayer stands (tray_xvfb.sh's placement)
WAIT = 20  # seconds for the icon to appear


def icon_colours(picture):
    """The state colours with a patch of at least 20 pixels in the tray's area."""
    info = subprocess.run(["convert", picture, "-crop", TRAY_AREA, "-format", "%c",
                           "histogram:info:-"], capture_output=True, text=True).stdout
    found = set()
    for line in info.splitlines():
        m = re.match(r"\s*(\d+):.*(#[0-9A-Fa-f]{6})", line)
        if m and int(m.group(1)) >= 20 and m.group(2).upper() in STATE_COLOURS:
            found.add(m.group(2).upper())
    return found


def main():
    args = sys.argv[1:]
    no_library = args[:1] == ["--no-library"]
    if no_library:
        args = args[1:]
    if len(args) != 1:
        print(__doc__)
        return 2
    for tool in ("trayer", "import", "convert"):
        if shutil.which(tool) is None:
            print("%s is not installed: test skipped" % tool)
            return 77
    engine = os.path.abspath(args[0])
    picture = os.path.abspath("tray_no_library.png" if no_library else "tray.png")
    work = tempfile.mkdtemp(prefix="weblink_tray_")
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype",
                             "pixel", "--width", "160", "--heighttype", "pixel", "--height",
                             "40", "--tint", "0xffffff", "--transparent", "false"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    service = None
    run = None
    try:
        service, port = start_service(["--tls", "--fixture", os.path.join(HERE, "e2e_fixture.py")],
                                      os.path.join(work, "service"))
        support = os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK")
        if no_library:
            # The engine looks for its tray library beside itself: this copy stands alone.
            os.mkdir(os.path.join(work, "bin"))
            engine = shutil.copy(engine, os.path.join(work, "bin"))
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(support, os.path.join(work, "support"))
        with open(os.path.join(work, "QUORIN.LIN"), "w") as f:
            f.write("[WEBLINK]\nSERVER=localhost:%s\nUSERID=Guest\nPASSWORD=Lanterns\n"
                    "WAIT_TIME=20\n" % port)
        env = dict(os.environ, APATH="support",
                   SSL_CERT_FILE=os.path.join(work, "service", "ca.pem"))
        # Qt's and the X libraries' process-wide caches, as the Qt tests list them.
        suppressions = os.path.join(HERE, "..", "..", "platform", "ui", "qt",
                                    "lsan_suppressions.txt")
        env["LSAN_OPTIONS"] = "suppressions=" + os.path.abspath(suppressions)
        for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy",
                    "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        output = open(os.path.join(work, "engine.out"), "w")
        run = subprocess.Popen([engine, "-c"], stdin=subprocess.PIPE, stdout=output,
                               stderr=subprocess.STDOUT, cwd=work, env=env, text=True)
        run.stdin.write("SET COMMUNICATE DRIVER=WEBLINK;\nCONNECT;\nLINK MACRO;\n")
        run.stdin.flush()
        found = set()
        # Without the library the screen is watched for a while: no icon may come up.
        deadline = time.monotonic() + (5 if no_library else WAIT)
        while not found and time.monotonic() < deadline and run.poll() is None:
            time.sleep(0.25)
            subprocess.run(["import", "-window", "root", picture], capture_output=True)
            if os.path.exists(picture):
                found = icon_colours(picture)
        run.stdin.write("DISCONN;\n")
        run.stdin.close()
        status = run.wait(timeout=60)
        output.close()
        with open(os.path.join(work, "engine.out")) as f:
            said = f.read()
        ok = True
        if no_library and found:
            print("a tray icon without the tray library (see %s)" % picture)
            ok = False
        if not no_library and not found:
            print("no tray icon of the engine on the screen (see %s)" % picture)
            ok = False
        if status != 0 or "Linked to the host" not in said:
            print("the session failed (status %d):\n%s" % (status, said))
            ok = False
        return 0 if ok else 1
    finally:
        if run is not None and run.poll() is None:
            run.kill()
            run.wait()
        if service is not None:
            service.kill()
            service.wait()
        tray.terminate()
        tray.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
