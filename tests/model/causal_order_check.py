#!/usr/bin/env python3
"""The engine's causal order against networkx on random model-shaped graphs.

Usage: causal_order_check.py DRIVER

Each graph stands for a model of 20 to 2,000 equations: mostly recursive chains of
equations that use earlier ones, with some feedback edges that close loops. The driver gives
the order, the group sizes and the blocks of the model in that order; networkx gives the
strongly connected components. Checked: the groups are exactly the components, and every
input from another group stands in an earlier group; each simultaneous block is one
component of more than one node, each recursive block holds only components of one node,
and every input from another block stands in an earlier block, so that each block comes after
every block it uses.
"""
import random
import subprocess
import sys

import networkx as nx


def model_graph(rng, n):
    inputs = [[] for _ in range(n)]
    for v in range(n):
        for _ in range(rng.randint(0, 4)):
            roll = rng.random()
            if v > 0 and roll < 0.9:
                inputs[v].append(rng.randrange(max(0, v - 30), v))  # an earlier equation
            elif roll < 0.99:
                inputs[v].append(min(n - 1, v + rng.randint(0, 6)))  # a near feedback
            else:
                inputs[v].append(rng.randrange(n))  # anywhere
    return inputs


def check_blocks(inputs, order, blocks_line, components):
    block_of = {}
    at = 0
    for b, item in enumerate(blocks_line.split()):
        size, kind = int(item[:-1]), item[-1]
        members = frozenset(order[at:at + size])
        at += size
        if kind == "S" and (len(members) < 2 or members not in components):
            return f"simultaneous block {b + 1} is not one loop"
        if kind == "R" and any(frozenset([v]) not in components for v in members):
            return f"recursive block {b + 1} holds a loop"
        for v in members:
            block_of[v] = b
    if at != len(inputs):
        return "the blocks do not cover the entries"
    for v in range(len(inputs)):
        for w in inputs[v]:
            if block_of[w] > block_of[v]:
                return f"node {v} uses {w}, which comes in a later block"
    return None


def check(inputs, order_line, sizes_line, blocks_line):
    n = len(inputs)
    order = [int(x) for x in order_line.split()]
    sizes = [int(x) for x in sizes_line.split()]
    if sorted(order) != list(range(n)) or sum(sizes) != n:
        return "the order is no permutation of the nodes"
    group_of = {}
    at = 0
    for g, size in enumerate(sizes):
        for v in order[at:at + size]:
            group_of[v] = g
        at += size
    graph = nx.DiGraph()
    graph.add_nodes_from(range(n))
    graph.add_edges_from((v, w) for v in range(n) for w in inputs[v])
    components = {frozenset(c) for c in nx.strongly_connected_components(graph)}
    groups = {}
    for v, g in group_of.items():
        groups.setdefault(g, set()).add(v)
    if {frozenset(s) for s in groups.values()} != components:
        return "the groups are not the strongly connected components"
    for v in range(n):
        for w in inputs[v]:
            if group_of[w] > group_of[v]:
                return f"node {v} uses {w}, which comes in a later group"
    return check_blocks(inputs, order, blocks_line, components)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rng = random.Random(43)
    graphs = [model_graph(rng, n) for n in [20, 21, 50, 100, 333, 1000, 2000]]
    graphs += [model_graph(rng, rng.randint(20, 2000)) for _ in range(8)]
    text = []
    for inputs in graphs:
        text.append(str(len(inputs)))
        text.extend(" ".join(str(w) for w in uses) for uses in inputs)
    run = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True,
                         text=True, check=True, timeout=120)
    lines = run.stdout.split("\n")
    failures = 0
    for k, inputs in enumerate(graphs):
        problem = check(inputs, lines[3 * k], lines[3 * k + 1], lines[3 * k + 2])
        nontrivial = sum(1 for c in nx.strongly_connected_components(
            nx.DiGraph([(v, w) for v in range(len(inputs)) for w in inputs[v]])) if len(c) > 1)
        print(f"graph {k}: {len(inputs)} nodes, {nontrivial} loops: {problem or 'ok'}")
        failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
