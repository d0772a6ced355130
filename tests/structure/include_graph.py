#!/usr/bin/env python3
"""Checks the include graph of the source folders: no folder cycle, and the Linux platform
included only by itself and by the program (the top-level app/ folder).

Usage: include_graph.py <repository root>. Prints each fault and exits non-zero on any.
include_graph.py --self-test checks that a small tree with both faults is refused."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_edges(root):
    """(from folder, to folder) -> first file that makes the edge."""
    src = os.path.join(root, "src")
    edges = {}
    for base in (src, os.path.join(root, "app")):
        for dirpath, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(dirpath, src) if base == src else "<program>"
                with open(path, encoding="utf-8") as f:
                    for inc in INCLUDE.findall(f.read()):
                        target = os.path.dirname(inc)
                        if not target or not os.path.isfile(os.path.join(src, inc)):
                            continue
                        if target != rel:
                            edges.setdefault((rel, target), os.path.relpath(path, root))
    return edges


def find_cycle(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, []).append(b)
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def self_test():
    import tempfile
    files = {
        "src/a/x.h": '#include "b/y.h"\n',
        "src/b/y.h": '#include "a/x.h"\n#include "platform/linux/z.h"\n',
        "src/platform/linux/z.h": "",
        "app/run.cpp": '#include "platform/linux/z.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        edges = folder_edges(root)
        ok = find_cycle(edges) is not None and ("<program>", "platform/linux") in edges
        ok = ok and check(edges) == 2
    print("self-test", "passed" if ok else "failed")
    return 0 if ok else 1


def check(edges):
    faults = []
    for (a, b), where in sorted(edges.items()):
        if b.startswith("platform/linux") and not (a == "<program>" or a.startswith("platform/linux")):
            faults.append(f"{where}: {a} includes the Linux platform ({b})")
    cycle = find_cycle(edges)
    if cycle:
        steps = [f"{x} -> {y} ({edges[(x, y)]})" for x, y in zip(cycle, cycle[1:])]
        faults.append("folder cycle: " + "; ".join(steps))
    for f in faults:
        print(f)
    return len(faults)


def main():
    if sys.argv[1] == "--self-test":
        return self_test()
    root = sys.argv[1]
    edges = folder_edges(root)
    faults = check(edges)
    print(f"{len(edges)} folder edges checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
