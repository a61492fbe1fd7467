#!/usr/bin/env python3
"""GRAPH over the link: a client of the request protocol in Python records each graph request
the engine sends and answers it as it is scripted to. Every single request is read back by an
independent reader of the renderer's lexical rules (graph_reader.py) into the same keywords,
texts and numbers; the batch requests are read back into their words and texts.

Usage: rpc_graph.py ENGINE   (APATH names the folder of SUPPORT.BNK, or --support FOLDER)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import graph_reader
from rpc_session import (TRACE, Engine, Failure, check, check_that, disconnect, execute,
                         expect_execute, open_session)
from rpc_codec import WireError

SINGLE = 4
BATCH = 257
ENDED = 0
FAILED = 2

SCREEN = "SCREEN 1;0;0;5 "
GRAPH = "GRAPH 0;2;11;11;11;0;0;0;QUORIN.GRA;0;1;0;0 "
START = SCREEN + GRAPH
START_CLAUSES = [("SCREEN", "0", 5), ("GRAPH", "QUORIN.GRA")]
PREFIX = "SCROLL NO HOLD 5 DISPLAY YES PRINT NO CAPTURE NO "

# Single requests: the command, the whole text it sends, the clauses the renderer reads in it.
SINGLE_CASES = [
    ("GRAPH;", START, []),
    # A real goes in a field of 10 with 3 decimals; Y1, X2 and Y2 only when given.
    ("GRAPH VIEWPORT 0.5;", START + "VIEWPORT      0.500 ", [("VIEWPORT", "0.500")]),
    ("GRAPH VIEWPORT 0.25 X2 0.75 SIZE 6 BY 4.5;",
     START + "VIEWPORT      0.250 X2      0.750 SIZE      6.000 BY      4.500 ",
     [("VIEWPORT", "0.250"), ("X2", "0.750"), ("SIZE", 6.0), ("BY", 4.5)]),
    ("GRAPH USING TRADE TITLE 'Exports, 1999' SUBTITLE 'by value' FOOTNOTE 'Source: ours' "
     "XAXIS 'Year' YAXIS 'Level' YRAXIS 'Change';",
     START + 'USING TRADE.GRA TITLE "Exports, 1999" SUBTITLE "by value" '
     'FOOTNOTE "Source: ours" XAXIS "Year" YAXIS "Level" YRAXIS "Change" ',
     [("USING", "TRADE.GRA"), ("TITLE", "Exports, 1999"), ("SUBTITLE", "by value"),
      ("FOOTNOTE", "Source: ours"), ("XAXIS", "Year"), ("YAXIS", "Level"),
      ("YRAXIS", "Change")]),
    # A quoted graph file name keeps its blank.
    ("GRAPH USING \"MY GRAPH\";", START + 'USING "MY GRAPH.GRA" ', [("USING", "MY GRAPH.GRA")]),
    ("GRAPH PLOT PLOTFILE OUT ROTATE LANDSCAPE;",
     START + "PLOT 1 PLOTFILE OUT.PLT ROTATE 1 LANDSCAP 1 ",
     [("PLOT", "1"), ("PLOTFILE", "OUT.PLT"), ("ROTATE", 1), ("LANDSCAP", "1")]),
    # Texts that hold a double quote go between a delimiter they lack; '^' stays in a text.
    ("GRAPH TITLE 'He said \"no\"' SUBTITLE 'a^b' X CAPTION 'The \"X\" and ~'its~' bar';",
     START + "TITLE 'He said \"no\"' SUBTITLE \"a^b\" ELEMENT \"X\" "
     "CAPTION |The \"X\" and 'its' bar| ",
     [("TITLE", 'He said "no"'), ("SUBTITLE", "a^b"),
      ("ELEMENT", "X", 'The "X" and \'its\' bar')]),
    ("GRAPH GDP CAPTION 'Output' TYPE 5, CPI*2 MORESERS LOG(GDP);",
     START + 'ELEMENT "GDP" CAPTION "Output" TYPE 5 ELEMENT "CPI*2" ELEMENT "LOG(GDP)" ',
     [("ELEMENT", "GDP", "Output", "5"), ("ELEMENT", "CPI*2", ""),
      ("ELEMENT", "LOG(GDP)", "")]),
    # With GO the output destination is read; its default is the screen.
    ("GRAPH <GO> X;", START.replace("GRAPH 0;", "GRAPH 1;") + 'OUTPDEST 0 ELEMENT "X" ',
     [("OUTPDEST", 0), ("ELEMENT", "X", "")]),
    ("GRAPH <GO> OUTPDEST FILE PRINTNO 2 OUTPFILE OUT.WMF;",
     START.replace("GRAPH 0;", "GRAPH 1;") + "OUTPDEST 2 PRINTNO 2 OUTPFILE OUT.WMF ",
     [("OUTPDEST", 2), ("PRINTNO", "2"), ("OUTPFILE", "OUT.WMF")]),
    ("GRAPH " + ", ".join("S%d" % i for i in range(1, 13)) + ";",
     START + "".join('ELEMENT "S%d" ' % i for i in range(1, 13)),
     [("ELEMENT", "S%d" % i, "") for i in range(1, 13)]),
    # The class values follow SET, and options on the line hold for that command only.
    ("GRAPH <FONT COURIER PANEL OTHER PRINT>;",
     SCREEN + "GRAPH 0;0;11;11;11;0;0;0;OTHER.GRA;0;1;1;0 ", [("GRAPH", "OTHER.GRA")]),
    ("GRAPH;", START, []),
]

# Answers to a single request: the answer, the output that follows, the mode that ends it.
ANSWERS = [
    ("", "", ENDED),
    (";drawn 1", "", ENDED),
    ("Graph file not found", " ** Graph file not found\r\n", FAILED),
]

# Commands that fail while they are read: no request goes to the client.
REFUSED = [
    ("GRAPH " + ", ".join("S%d" % i for i in range(1, 14)) + ";",
     " ** Too many items in this list"),
    # OUTPDEST is read with GO only.
    ("GRAPH OUTPDEST FILE;", " ** Input not understood at this point"),
    ("GRAPH X + ;", " ** Something else was expected here"),
    ("GRAPH VIEWPORT 2;", " ** Value of VIEWPORT is out of range"),
    ("GRAPH GDP TITLE 'late';", " ** Input not understood at this point"),
]

# Batch requests: the command and the text after the prefix.
BATCH_CASES = [
    ("GRAPH <MULTIPLE> USING MYGRAPH.GRA;", "USING MYGRAPH.GRA"),
    ("GRAPH <MULTIPLE> USING C:\\GRAPHS\\TRADE TITLE 'He said \"no\"' GDP*(1+RATE), CPI;",
     "USING C:\\GRAPHS\\TRADE TITLE 'He said \"no\"' GDP*(1+RATE),CPI"),
    ("GRAPH <MULTIPLE> SAVEFILE OUT.WMF HEADER 'a^b' ELEMENT 'X' CAPTION \"Y\";",
     "SAVEFILE OUT.WMF HEADER \"a^b\" ELEMENT \"X\" CAPTION \"Y\""),
]


def step_single(s):
    for command, request, clauses in SINGLE_CASES:
        check("request of %r" % command, execute(s.a, command), ("", request, SINGLE))
        result, read, _ = graph_reader.read_single(request)
        if clauses[:1] != [("GRAPH", "OTHER.GRA")]:
            clauses = START_CLAUSES[1:] + clauses
        check("renderer's reading of %r" % command, (result, read),
              (0, START_CLAUSES[:1] + clauses))
        expect_execute(s.a, "", "", ENDED)


def step_held_seconds(s):
    """SCREEN values follow SET: a full scroll with a hold tells the renderer to hold."""
    check("SET SCREEN", execute(s.a, "SET SCREEN SCROLL FULL HOLD 30;")[2], ENDED)
    output, request, mode = execute(s.a, "GRAPH;")
    check("request under SCROLL FULL", (request, mode), ("SCREEN 1;0;2;30 " + GRAPH, SINGLE))
    result, _, record = graph_reader.read_single(request)
    check("held seconds the renderer reads", (result, record["HoldSeconds"]), (0, 30))
    expect_execute(s.a, "", "", ENDED)
    check("SET SCREEN back", execute(s.a, "SET SCREEN SCROLL PARTIAL HOLD 5;")[2], ENDED)


def step_answers(s):
    for answer, output, mode in ANSWERS:
        check("request", execute(s.a, "GRAPH X;")[1:], (START + 'ELEMENT "X" ', SINGLE))
        expect_execute(s.a, answer, output, mode)
        expect_execute(s.a, "TELL 'next';", "next\r\n", ENDED)


def step_refused(s):
    for command, error in REFUSED:
        output, request, mode = execute(s.a, command)
        check("no request for %r" % command, (request, mode), ("", FAILED))
        check_that("error of %r" % command, error in output, output)


def step_batch(s):
    for command, rest in BATCH_CASES:
        output, request, mode = execute(s.a, command)
        check("batch of %r" % command, (output, request, mode), ("", PREFIX + rest, BATCH))
        words = graph_reader.read_words(request)
        check("prefix words of %r" % command, words[:10],
              ["SCROLL", "NO", "HOLD", "5", "DISPLAY", "YES", "PRINT", "NO", "CAPTURE", "NO"])
    output, request, mode = execute(s.a, "GRAPH <MULTIPLE> TITLE 'He said \"no\"';")
    check("batch text read back", graph_reader.read_words(request)[10:],
          ["TITLE", 'He said "no"'])
    check("batch settings", execute(s.a, "GRAPH <MULTIPLE DISPLAY OFF PRINT CAPTURE> X;")[1:],
          ("SCROLL NO HOLD 5 DISPLAY NO PRINT YES CAPTURE YES X", BATCH))


def run(program, support, folder):
    engine = Engine(program, support, os.path.join(folder, "graph"))
    try:
        s = open_session(engine)
        # The first command creates the WORK bank and says so.
        check("first command", execute(s.a, "TELL 'start';")[2], ENDED)
        for step in (step_single, step_held_seconds, step_answers, step_refused, step_batch):
            TRACE.append("== %s" % step.__name__)
            step(s)
        expect_execute(s.a, "STOP;", "", ENDED)
        disconnect(s.a, 0)
        s.a.expect_closed()
        check("engine exit status", s.engine.wait(), 0)
    finally:
        engine.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--support", default=os.environ.get("APATH", ""))
    args = parser.parse_args()
    graph_reader.self_check()
    folder = tempfile.mkdtemp(prefix="rpc_graph.")
    try:
        run(os.path.abspath(args.engine), args.support, folder)
    except (Failure, WireError, OSError, subprocess.SubprocessError) as e:
        print("\n".join(TRACE))
        for path in (".engine-output", ".engine-errors"):
            full = os.path.join(folder, "graph", path)
            if os.path.exists(full):
                with open(full, "rb") as f:
                    print("--- %s:\n%s" % (path, f.read().decode("latin-1")))
        print("FAILED: %s" % e)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("rpc graph: every request and answer as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
