#!/usr/bin/env python3
"""Starts the tables program gridbook as a user would, on the X server the test runs under:
its engine session starts itself from TABLES.INI, the main window opens the table the command
line names and stays up; File > Exit ends the program and its engine, and the window position
and recent file are written back into TABLES.INI beside the session's own login.

usage: gridbook_program_check.py GRIDBOOK SQUOR32 SUPPORT_DIR TABLE_WRITER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)


def wait_for_window(name, process, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if process.poll() is not None:
            return None
        found = xdotool("search", "--onlyvisible", "--name", name)
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.5)
    return None


def main():
    gridbook, squor32, support, writer = sys.argv[1:5]
    folder = tempfile.mkdtemp(prefix="gridbook_program_")
    try:
        config = os.path.join(folder, "config", "Veltran")
        run = os.path.join(folder, "run")
        work = os.path.join(folder, "work")
        os.makedirs(config)
        os.makedirs(run, mode=0o700)
        os.makedirs(work)
        ini = os.path.join(config, "TABLES.INI")
        with open(ini, "w", newline="") as f:
            f.write("[Login]\r\nAutoStart=1\r\n[WindowsLogin]\r\n"
                    f"ProgramName={squor32}\r\nWorkDir={work}\r\n")
        subprocess.run([writer, os.path.join(work, "SALES.TBL")], check=True)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_RUNTIME_DIR=run, APATH=support)
        process = subprocess.Popen([gridbook, "sales"], cwd=work, env=env)
        try:
            window = wait_for_window("^QUORIN Tables$", process, 90)
            if window is None:
                print("gridbook ended or showed no main window; status", process.poll())
                return 1
            # Still running a moment later: the loop runs and the window stays.
            time.sleep(1)
            if process.poll() is not None:
                print("gridbook ended at start with status", process.returncode)
                return 1
            # As a user: a click on the File menu's title, then the Exit item's key.
            geometry = dict(line.split("=", 1) for line in
                            xdotool("getwindowgeometry", "--shell", window).stdout.split())
            x, y = int(geometry["X"]), int(geometry["Y"])
            xdotool("mousemove", str(x + 15), str(y + 10), "click", "1")
            time.sleep(1)
            xdotool("key", "x")
            try:
                status = process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                print("File > Exit did not end gridbook")
                return 1
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        if status != 0:
            print("gridbook ended with status", status)
            return 1
        with open(ini, newline="") as f:
            text = f.read()
        for wanted in ("AutoStart=1", "[TablesPosition]", "SALES.TBL"):
            if wanted not in text:
                print("TABLES.INI lacks", wanted, "\n" + text)
                return 1
        print("gridbook started, opened SALES.TBL, ended on File > Exit and kept TABLES.INI")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
