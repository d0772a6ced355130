#!/usr/bin/env python3
"""The About page's open components and the package's copyright file credit the same: every
component of the COMPONENTS list (in one of ui/'s scripts) has a line in the copyright file's notice that starts with
its name and ends with its licence. `--self-test` checks that a mismatch is found."""
import re
import sys
from pathlib import Path


def components(app_js):
    block = re.search(r"const COMPONENTS = \[(.*?)\n\];", app_js, re.S)
    if not block:
        return None
    return re.findall(r"\['([^']*)', '([^']*)', '([^']*)'\]", block.group(1))


def notice_lines(copyright_text):
    head = copyright_text.split("\n\n", 1)[0]
    return [line.strip() for line in head.splitlines() if line.startswith("  ")]


def mismatches(app_js, copyright_text):
    found = components(app_js)
    if not found:
        return ["no COMPONENTS list in ui/'s scripts"]
    lines = notice_lines(copyright_text)
    return [
        f"{name}: no notice line ending in '{licence}'"
        for name, _, licence in found
        if not any(line.startswith(name) and line.endswith(", " + licence) for line in lines)
    ]


def self_test():
    app = "const COMPONENTS = [\n  ['A', 'x', 'MIT'],\n  ['B (b)', 'y', 'LGPL 2.1'],\n];"
    good = "Format: f\nComment:\n  A (what): x, MIT\n  B (b): y, LGPL 2.1\n\nFiles: *\n"
    bad = good.replace("LGPL 2.1", "MIT / Apache 2.0")
    assert mismatches(app, good) == [], mismatches(app, good)
    assert mismatches(app, bad) == ["B (b): no notice line ending in 'LGPL 2.1'"]
    assert mismatches("", good) == ["no COMPONENTS list in ui/'s scripts"]
    print("self-test passed")


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(sys.argv[1])
    found = sorted(p for p in (root / "ui").rglob("*.js") if "node_modules" not in p.parts)
    scripts = "\n".join(p.read_text() for p in found)
    problems = mismatches(scripts, (root / "packaging/copyright").read_text())
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("the copyright file credits every component of the About page")


if __name__ == "__main__":
    main()
