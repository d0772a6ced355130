#!/usr/bin/env bash
# The Debian package made from this build folder: lintian finds no error; unpacked into a scratch
# root, every run path stays inside the package ($ORIGIN), the program carries the hardening
# (PIE, full RELRO, stack protector, checked functions), the launcher and the metainfo are valid,
# and the installed program starts headless with its own folders until it prints its address,
# makes its data folder private, leaves autostart off and quits in order.
set -u
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
d=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  rm -rf "$d"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$d/out" >"$d/cpack.log" 2>&1 ||
  { tail -20 "$d/cpack.log"; fail "cpack failed"; }
deb=$(ls "$d"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package made"

# Depends comes from the libraries the binaries use.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libwebkit2gtk-4.1-0 libpulse0; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# FFmpeg's libraries are loaded only when a file is decoded, so no binary names them; the
# package still depends on them.
for lib in libavutil libavcodec libavformat; do
  grep -qE "\b$lib[0-9]+ \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$d/lintian.log" 2>&1 ||
  { cat "$d/lintian.log"; fail "lintian reports errors"; }
grep '^E:' "$d/lintian.log" && fail "lintian reports errors"

root=$d/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
exe=$root/usr/bin/morvane
[ -x "$exe" ] || fail "no usr/bin/morvane in the package"

# Run paths: only $ORIGIN-relative, never the build folder, the checkout or the cache.
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' '\n' |
    while read -r entry; do
      case $entry in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "FAIL: ${f#"$root"} has run path entry '$entry'"; exit 1 ;;
      esac
    done || exit 1
done < <(find "$root" -type f -print0)
readelf -d "$exe" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/morvane\]' ||
  fail "the program's run path is not \$ORIGIN/../lib/morvane: $(readelf -d "$exe" | grep PATH)"
[ -f "$root/usr/lib/morvane/libonnxruntime.so.1" ] || fail "ONNX Runtime is not in usr/lib/morvane"
# The local model's server finds its own libraries and CPU back ends in its folder.
server=$root/usr/lib/morvane/llama/llama-server
[ -x "$server" ] || fail "no usr/lib/morvane/llama/llama-server"
env -i "$server" --version >"$d/server.log" 2>&1 || { cat "$d/server.log"; fail "llama-server does not start"; }
ls "$root"/usr/lib/morvane/llama/libggml-cpu-x64.so >/dev/null || fail "llama-server lacks its plain x86-64 back end"
# The desktop module lies in the private folder, and every symbol of the program's own code that
# it needs is exported by the installed (stripped) program, so it loads.
module=$root/usr/lib/morvane/morvane-desktop.so
[ -f "$module" ] || fail "the desktop module is not in usr/lib/morvane"
python3 "$src/cmake/module_exports.py" check "$exe" "$module" || fail "the desktop module cannot load"
grep -rlsF -e "$build/" -e "$src/" "$root/usr/bin" "$root/usr/lib" && fail "a file names the build folder or checkout"

# Hardening of the program.
header=$(readelf -h "$exe")
dynamic=$(readelf -d "$exe")
segments=$(readelf -lW "$exe")
symbols=$(readelf --dyn-syms -W "$exe")
grep -q 'Type:.*DYN' <<<"$header" || fail "not position-independent"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no RELRO segment"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "not bound at start (no BIND_NOW)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
grep -E '__[a-z0-9_]+_chk' <<<"$symbols" | grep -vq '__stack_chk_fail' || fail "no checked (fortified) functions"

# The launcher names the installed program and the windows' class; the metainfo is valid.
desktop=$root/usr/share/applications/app.morvane.desktop
[ -f "$desktop" ] || fail "no launcher usr/share/applications/app.morvane.desktop"
desktop-file-validate "$desktop" || fail "the launcher is not valid"
grep -qx 'Exec=morvane' "$desktop" || fail "the launcher does not start morvane"
grep -qx 'StartupWMClass=Morvane' "$desktop" || fail "the launcher's StartupWMClass is not Morvane"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/app.morvane.desktop.metainfo.xml" \
  >"$d/appstream.log" 2>&1 || { cat "$d/appstream.log"; fail "the metainfo is not valid"; }
for size in 16 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/app.morvane.desktop.png
  file -b "$icon" | grep -q "PNG image data, $size x $size" || fail "icon ${size}px: $(file -b "$icon")"
done
[ -f "$root/usr/share/man/man1/morvane.1.gz" ] || fail "no manual page"
[ -f "$root/usr/share/doc/morvane/copyright" ] || fail "no copyright file"

# The installed program, headless, in folders of its own.
home=$d/home
mkdir -p "$home" && mkdir -m 700 "$home/run"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
  MORVANE_UPDATE_FEED=http://127.0.0.1:9/latest.json \
  "$exe" --headless >"$d/stdout" 2>"$d/stderr" &
program=$!
# Up to a minute: the first start from freshly unpacked files is slow on a busy machine.
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  grep -q '^Morvane: http' "$d/stdout" && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.05
done
grep -q '^Morvane: http' "$d/stdout" || { tail -5 "$d/stderr"; fail "the installed program printed no address"; }
grep -q '/libc\.so' "/proc/$program/maps" || fail "cannot read the installed program's mapped libraries"
loaded=$(grep -oE '/[^ ]*/(morvane-desktop|libgtk-3|libwebkit2gtk-[^/]*)\.so[^ ]*' "/proc/$program/maps" | sort -u)
[ -z "$loaded" ] || fail "the headless program mapped desktop libraries: $loaded"
version=$("$exe" --version) || fail "--version failed"
[ "$version" = "Morvane $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] || fail "--version: $version"
mode=$(stat -c %a "$home/data/app.morvane.desktop")
[ "$mode" = 700 ] || fail "data folder mode $mode, expected 700"
[ -z "$(ls -A "$home/config/autostart" 2>/dev/null)" ] || fail "a headless start enabled autostart"
kill -TERM "$program"
wait "$program"
rc=$?
program=
[ "$rc" -eq 0 ] || { tail -5 "$d/stderr"; fail "exit code $rc after SIGTERM"; }
echo "package: lintian clean, run paths inside, hardened, launcher and metainfo valid, starts headless"
