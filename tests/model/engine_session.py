"""One console session of the engine in a folder of its own, for the model checks."""
import os
import shutil
import subprocess


def run_engine(engine, folder, script):
    """Runs the script through `engine -c` in folder, with a copy of the SUPPORT bank the
    build wrote beside the engine; returns what the session printed."""
    support = os.path.join(os.path.dirname(os.path.abspath(engine)), "support", "SUPPORT.BNK")
    os.makedirs(os.path.join(folder, "support"), exist_ok=True)
    shutil.copy(support, os.path.join(folder, "support"))
    env = dict(os.environ, APATH="support")
    done = subprocess.run([engine, "-c"], input=script.encode(), cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return done.stdout.decode("latin-1")
