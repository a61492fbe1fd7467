#!/usr/bin/env python3
"""The renderer's batch graph request reader beside the independent Python reading of the
request language (tests/rpc/graph_reader.py): each request text GRAPH sends its client (the
cases tests/rpc/rpc_graph.py records) and the reader's own cases are read by `gradraw
--request` and by the Python reader, and must give the same result, graph file name, output
record, titles and series.

Usage: batch_request_check.py GRADRAW
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rpc"))
import graph_reader  # noqa: E402
import rpc_graph  # noqa: E402

TITLES = {"TITLE", "SUBTITLE", "FOOTNOTE", "XAXIS", "YAXIS", "YRAXIS"}
FIELDS = ["Display", "Print", "ToFile", "OutputFile", "HoldSeconds", "Width", "Height",
          "Orientation"]
# Where the renderer decides otherwise than the letter of the rules the Python reader follows:
# a number argument that holds no number is refused, not the rest of the request ignored.
DECIDED = {"SIZE BIG TITLE 'x' ": -1}


def tagged(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def expected(request):
    result, clauses, out = graph_reader.read_single(request)
    want = {"result": str(result), "graph": out["graph"]}
    for field in FIELDS:
        want[field] = out[field]
    for clause in clauses:
        if clause[0] in TITLES:
            want[clause[0]] = tagged(clause[1])
    want["ELEMENT"] = [(e[1], e[2]) for e in clauses if e[0] == "ELEMENT"]
    return want


def read(gradraw, request):
    run = subprocess.run([gradraw, "--request", request], capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("gradraw failed on %r: %s" % (request, run.stderr.decode("latin-1")))
    got = {"ELEMENT": []}
    for line in run.stdout.decode("latin-1").split("\n")[:-1]:
        key, _, value = line.partition(" ")
        if key == "ELEMENT":
            got["ELEMENT"].append([value, None])
        elif key == "CAPTION":
            got["ELEMENT"][-1][1] = value
        else:
            got[key] = value
    got["ELEMENT"] = [tuple(e) for e in got["ELEMENT"]]
    return got


def same(field, want, got):
    if field in ("Width", "Height"):
        return float(got) == float(want or 0)
    if field in FIELDS:
        return got == str(want)
    return got == want


def main():
    gradraw = sys.argv[1]
    graph_reader.self_check()
    requests = [request for _, request, _ in rpc_graph.SINGLE_CASES]
    requests.append("SCREEN 1;0;2;30 " + rpc_graph.GRAPH)
    requests += [case[0] for case in graph_reader.SELF_CASES]
    failures = []
    for request in requests:
        got = read(gradraw, request)
        if request in DECIDED:
            if got["result"] != str(DECIDED[request]):
                failures.append("%r: result %s, not %d" % (request, got["result"],
                                                           DECIDED[request]))
            continue
        want = expected(request)
        if got["result"] != want["result"]:
            failures.append("%r: result %s, the Python reader %s" % (request, got["result"],
                                                                    want["result"]))
            continue
        if want["result"] != "0":
            continue
        for field, value in want.items():
            if not same(field, value, got.get(field)):
                failures.append("%r: %s is %r, the Python reader %r" % (request, field,
                                                                       got.get(field), value))
    for failure in failures:
        print(failure)
    print("%d requests read, %d differences" % (len(requests), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
