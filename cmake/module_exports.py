#!/usr/bin/env python3
"""The program's symbols that a loadable module of it uses.

  module_exports.py list MODULE OUT      writes a linker dynamic list of MODULE's undefined
                                         symbols (the program exports those it defines)
  module_exports.py check PROGRAM MODULE fails when MODULE needs a symbol of the program's own
                                         code (namespace morvane) that PROGRAM does not export,
                                         which would make loading the module fail at run time
"""
import subprocess
import sys


def dynamic_symbols(path, undefined):
    flag = "--undefined-only" if undefined else "--defined-only"
    out = subprocess.run(["nm", "-D", flag, path], check=True, capture_output=True, text=True)
    names = set()
    for line in out.stdout.splitlines():
        fields = line.split()
        if fields and (not undefined or fields[0] == "U"):
            names.add(fields[-1].split("@")[0])
    return names


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("list", "check"):
        sys.exit(__doc__)
    if sys.argv[1] == "list":
        names = sorted(dynamic_symbols(sys.argv[2], undefined=True))
        with open(sys.argv[3], "w", encoding="utf-8") as out:
            out.write("{\n" + "".join(f"  {name};\n" for name in names) + "};\n")
        return 0
    exported = dynamic_symbols(sys.argv[2], undefined=False)
    missing = sorted(name for name in dynamic_symbols(sys.argv[3], undefined=True)
                     if "7morvane" in name and name not in exported)
    for name in missing:
        print(f"{sys.argv[3]} needs {name}, which {sys.argv[2]} does not export", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
