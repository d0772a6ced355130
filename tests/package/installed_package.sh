#!/usr/bin/env bash
# The Debian package made from this build folder: lintian finds no error; unpacked into a scratch
# root, every run path stays inside the package ($ORIGIN), the program and the libraries and
# modules built with it carry the hardening (PIE, full RELRO, stack protector, checked
# functions), the launcher and the metainfo are valid, and the installed program starts headless
# with its own folders until it prints its address, makes its data folder private, leaves
# autostart off and quits in order. Given a whisper model, the installed program then loads it
# and recognises on the processor where no Vulkan driver exists, without a word about Vulkan.
# A build with the Vulkan back end must carry its module (Depends then names the Vulkan loader),
# and a driver whose only device is the processor (Mesa's software one) is passed over silently.
# The engine and llama-server carry the CPU back-end modules of the build's ggml variants, and
# no other.
# (Recognition on that device is the engine test's: the program's loading thread runs at a low
# priority, so on a busy machine the software device takes far too long there.)
#
# usage: installed_package.sh BUILD_FOLDER WHISPER_MODEL CPU_VARIANTS (as x64-haswell)
set -u
build=$1
model=$2
variants=$3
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
[ -f "$model" ] || fail "no whisper model at $model"
vulkan=false
grep -q '^MORVANE_VULKAN:BOOL=ON$' "$build/CMakeCache.txt" && vulkan=true

# Depends comes from the libraries the binaries use.
depends=$(dpkg-deb -f "$deb" Depends)
needed=(libc6 libwebkit2gtk-4.1-0 libpulse0)
$vulkan && needed+=(libvulkan1)
for lib in "${needed[@]}"; do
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
# Exactly the build's CPU back-end modules, for the engine and for llama-server.
wanted_modules=$(tr '-' '\n' <<<"$variants" | sed 's/.*/libggml-cpu-&.so/' | sort)
for dir in usr/lib/morvane usr/lib/morvane/llama; do
  modules=$(cd "$root/$dir" && ls libggml-cpu-*.so 2>/dev/null | sort)
  [ "$modules" = "$wanted_modules" ] ||
    fail "$dir has the CPU modules [$(echo $modules)], not those of $variants"
done
# The desktop module lies in the private folder, and every symbol of the program's own code that
# it needs is exported by the installed (stripped) program, so it loads.
module=$root/usr/lib/morvane/morvane-desktop.so
[ -f "$module" ] || fail "the desktop module is not in usr/lib/morvane"
python3 "$src/cmake/module_exports.py" check "$exe" "$module" || fail "the desktop module cannot load"
vulkan_module=$root/usr/lib/morvane/libggml-vulkan.so
if $vulkan; then
  [ -f "$vulkan_module" ] || fail "a Vulkan build's package lacks lib/morvane/libggml-vulkan.so"
  readelf -d "$vulkan_module" | grep -q 'NEEDED.*\[libvulkan\.so\.1\]' ||
    fail "the Vulkan module does not use the system's Vulkan loader"
fi
grep -rlsF -e "$build/" -e "$src/" "$root/usr/bin" "$root/usr/lib" && fail "a file names the build folder or checkout"

# Hardening of the program and of every library and module built with it (ONNX Runtime is its
# makers' build; llama-server with its libraries is built apart by scripts/setup).
hardened() {
  local f=$1 what=${1#"$root"} header dynamic segments symbols
  header=$(readelf -h "$f")
  dynamic=$(readelf -d "$f")
  segments=$(readelf -lW "$f")
  symbols=$(readelf --dyn-syms -W "$f")
  grep -q 'Type:.*DYN' <<<"$header" || fail "$what: not position-independent"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$what: no RELRO segment"
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$what: not bound at start (no BIND_NOW)"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$what: no stack protector"
  grep -E '__[a-z0-9_]+_chk' <<<"$symbols" | grep -vq '__stack_chk_fail' && return
  # No checked function: then it calls nothing the checks would have covered whatever the sizes
  # (memcpy and the like are only checked where the size is known when compiling).
  awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' <<<"$symbols" |
    grep -Eq '^(v?[fsd]?n?printf|str(n)?(cpy|cat)|stpcpy|gets|fgets|read)$' &&
    fail "$what: no checked (fortified) functions"
}
checked=0
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  case ${f#"$root"} in
    /usr/lib/morvane/llama/* | /usr/lib/morvane/libonnxruntime.so.*) continue ;;
  esac
  hardened "$f"
  checked=$((checked + 1))
done < <(find "$root/usr/bin" "$root/usr/lib/morvane" -type f -print0)
readelf --dyn-syms -W "$exe" | grep -E '__[a-z0-9_]+_chk' | grep -vq '__stack_chk_fail' ||
  fail "the program has no checked (fortified) functions"
# The program, the desktop module, whisper, ggml's two libraries and its CPU variants at the least.
[ "$checked" -ge $((5 + $(wc -l <<<"$wanted_modules"))) ] || fail "only $checked files checked for hardening"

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

# The installed program, headless, in folders of its own; extra environment as arguments.
home=$d/home
mkdir -p "$home" && mkdir -m 700 "$home/run"
data=$home/data/app.morvane.desktop
start_program() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
    MORVANE_UPDATE_FEED=http://127.0.0.1:9/latest.json "$@" \
    "$exe" --headless >"$d/stdout" 2>"$d/stderr" &
  program=$!
  # Up to a minute: the first start from freshly unpacked files is slow on a busy machine.
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q '^Morvane: http' "$d/stdout" && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^Morvane: http' "$d/stdout" || { tail -5 "$d/stderr"; fail "the installed program printed no address"; }
}
stop_program() {
  kill -TERM "$program"
  wait "$program"
  local rc=$?
  program=
  [ "$rc" -eq 0 ] || { tail -5 "$d/stderr"; fail "exit code $rc after SIGTERM"; }
}
# Waits (up to five minutes on a busy machine) until the loaded model has recognised its warm-up
# clip and prints the compute device the state names.
model_device() {
  python3 - "$src/tests/program" "$(sed -n 's/^Morvane: //p' "$d/stdout")" <<'PY'
import sys, time
sys.path.insert(0, sys.argv[1])
import bridge_call
sock = bridge_call.connect(sys.argv[2])
deadline = time.monotonic() + 300
n = 0
while time.monotonic() < deadline:
    n += 1
    state = bridge_call.call(sock, n, 'get_state').get('ok') or {}
    if state.get('model_ready'):
        print(state.get('accel', ''))
        sys.exit(0)
    time.sleep(0.1)
sys.exit('the model was not ready within five minutes')
PY
}

start_program
grep -q '/libc\.so' "/proc/$program/maps" || fail "cannot read the installed program's mapped libraries"
loaded=$(grep -oE '/[^ ]*/(morvane-desktop|libgtk-3|libwebkit2gtk-[^/]*)\.so[^ ]*' "/proc/$program/maps" | sort -u)
[ -z "$loaded" ] || fail "the headless program mapped desktop libraries: $loaded"
version=$("$exe" --version) || fail "--version failed"
[ "$version" = "Morvane $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] || fail "--version: $version"
mode=$(stat -c %a "$data")
[ "$mode" = 700 ] || fail "data folder mode $mode, expected 700"
[ -z "$(ls -A "$home/config/autostart" 2>/dev/null)" ] || fail "a headless start enabled autostart"
stop_program

# Starts the program with the environment given after `want` and fails unless the model loads
# and recognises on the device that matches the pattern `want`.
recognises_on() {
  local want=$1 device
  shift
  start_program "$@"
  device=$(model_device) || { tail -5 "$d/stderr"; fail "no recognition with $*"; }
  # shellcheck disable=SC2053  # `want` is a pattern
  [[ $device == $want ]] || fail "with $* the state names '$device', not '$want'"
  stop_program
}

# With the default model's file in place and no Vulkan driver at all, the model loads and
# recognises on the processor, and nothing is said about Vulkan.
cp "$model" "$data/ggml-large-v3-turbo-q5_0.bin"
recognises_on "Процессор" VK_ICD_FILENAMES="$d/none.json" VK_DRIVER_FILES="$d/none.json"
grep -i 'vulkan' "$d/stderr" && fail "the program spoke of Vulkan without a driver"

if $vulkan; then
  icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  [ -f "$icd" ] || fail "mesa-vulkan-drivers is missing (scripts/setup)"
  # A driver whose only device is the processor itself is passed over, silently.
  recognises_on "Процессор" VK_ICD_FILENAMES="$icd" VK_DRIVER_FILES="$icd"
  grep -i 'vulkan' "$d/stderr" && fail "the program spoke of Vulkan without a graphics card"
fi
echo "package: lintian clean, run paths inside, hardened, launcher and metainfo valid, starts" \
  "headless, recognises on the processor without a Vulkan graphics card"
