#!/usr/bin/env python3
"""The About page's open components and the package's copyright file credit the same: every
component of the COMPONENTS list (in one of ui/'s scripts) has a line in the copyright file's notice that starts with
its name and ends with its licence. Given the program as well (and the sonames of the libraries
it loads on first use instead of linking), every library it uses that is under the LGPL is
credited under its own name, and every other library it uses is known to be under a licence
that asks for no credit. `--self-test` checks that a mismatch is found."""
import re
import subprocess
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


# The linked libraries (sonames up to ".so") under the LGPL, and the About page's name for each.
LGPL = {
    "libavformat": "FFmpeg",
    "libavcodec": "FFmpeg",
    "libavutil": "FFmpeg",
    "libhunspell-1.7": "Hunspell",
    "libpulse": "PulseAudio",
    "libatspi": "libsecret, AT-SPI",
    "libsecret-1": "libsecret, AT-SPI",
    "libwebkit2gtk-4.1": "WebKitGTK",
    "libayatana-appindicator3": "libayatana-appindicator",
    "libgtk-3": "GTK",
    "libgdk-3": "GTK",
    "libgdk_pixbuf-2.0": "GTK, GDK-PixBuf, GLib",
    "libgio-2.0": "GTK, GDK-PixBuf, GLib",
    "libgobject-2.0": "GTK, GDK-PixBuf, GLib",
    "libglib-2.0": "GTK, GDK-PixBuf, GLib",
    "libcairo": "cairo",
}
# Linked libraries that need no credit here: permissive licences, the C and C++ runtimes, and
# ONNX Runtime and whisper.cpp's libraries (MIT), credited and shipped by the package itself.
OTHERS = {
    "libonnxruntime", "libwhisper", "libggml", "libggml-base", "libbrotlidec", "libbrotlienc", "libz", "libsodium", "libpcre2-8",
    "libicuuc", "libicui18n", "libcurl", "libX11", "libXtst", "libXfixes", "libXi", "libxcb",
    "libstdc++", "libm", "libgcc_s", "libc", "ld-linux-x86-64", "libwayland-client", "libxkbcommon",
}


def linked(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return sorted({name.split(".so")[0] for name in re.findall(r"\(NEEDED\).*\[(.+)\]", out)})


def uncredited(libraries, app_js):
    names = [name for name, _, _ in components(app_js) or []]
    problems = []
    for lib in libraries:
        if lib in LGPL:
            if not any(name.startswith(LGPL[lib]) for name in names):
                problems.append(f"{lib} is under the LGPL and the About page does not name {LGPL[lib]}")
        elif lib not in OTHERS:
            problems.append(f"{lib}: linked, and its licence is not known here")
    return problems


def self_test():
    app = "const COMPONENTS = [\n  ['A', 'x', 'MIT'],\n  ['B (b)', 'y', 'LGPL 2.1'],\n];"
    good = "Format: f\nComment:\n  A (what): x, MIT\n  B (b): y, LGPL 2.1\n\nFiles: *\n"
    bad = good.replace("LGPL 2.1", "MIT / Apache 2.0")
    assert mismatches(app, good) == [], mismatches(app, good)
    assert mismatches(app, bad) == ["B (b): no notice line ending in 'LGPL 2.1'"]
    assert mismatches("", good) == ["no COMPONENTS list in ui/'s scripts"]
    app_with_cairo = "const COMPONENTS = [\n  ['cairo', 'x', 'LGPL 2.1'],\n];"
    assert uncredited(["libcairo", "libz"], app_with_cairo) == []
    assert uncredited(["libcairo"], app) == ["libcairo is under the LGPL and the About page does not name cairo"]
    assert uncredited(["libnew"], app) == ["libnew: linked, and its licence is not known here"]
    print("self-test passed")


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(sys.argv[1])
    found = sorted(p for p in (root / "ui").rglob("*.js") if "node_modules" not in p.parts)
    scripts = "\n".join(p.read_text() for p in found)
    problems = mismatches(scripts, (root / "packaging/copyright").read_text())
    if len(sys.argv) > 2:
        loaded = [name.split(".so")[0] for name in sys.argv[3:]]
        problems += uncredited(sorted(set(linked(sys.argv[2]) + loaded)), scripts)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("the copyright file credits every component of the About page")


if __name__ == "__main__":
    main()
