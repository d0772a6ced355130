#!/usr/bin/env bash
# A quit while a speech model downloads from a server that never finishes leaves no partial
# model file, no model that passes for a whole one and no process behind: after SIGTERM the
# program ends in order with exit code 0.
set -u
bin=$1
here=$(dirname "$0")
d=$(mktemp -d)
program=
server=
caller=
cleanup() {
  for pid in $program $caller $server; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$d"
}
trap cleanup EXIT
# shellcheck source=quit_helpers.sh
. "$here/quit_helpers.sh"

mkdir -p "$d/tmp" -m 700 "$d/run"
python3 "$here/slow_model_server.py" "$d/port" "$d/requests" 2>"$d/server.err" &
server=$!
until_true test -s "$d/port" || fail "the model server did not start"
export HOME=$d XDG_DATA_HOME=$d/data XDG_CONFIG_HOME=$d/config XDG_RUNTIME_DIR=$d/run
export TMPDIR=$d/tmp LANG=C.UTF-8
export MORVANE_UPDATE_FEED=http://127.0.0.1:9/linux/latest.json
export MORVANE_MODEL_MIRROR=http://127.0.0.1:$(cat "$d/port")/
unset DISPLAY WAYLAND_DISPLAY
data=$d/data/app.morvane.desktop
part=$data/ggml-small-q5_1.bin.part

start_headless
python3 "$here/bridge_call.py" "$address" download_model '{"id": "small"}' >"$d/reply" 2>&1 &
caller=$!
# Some of the body has arrived: the download is in flight.
until_true test -s "$part" || fail "no partial model file ($(cat "$d/requests" 2>/dev/null))"
grep -q "^/whisper.cpp/resolve/main/ggml-small-q5_1.bin$" "$d/requests" ||
  fail "the model was not asked of the mirror: $(cat "$d/requests")"

quit_in_order
left=$(cd "$d" && find data tmp \( -name '*.part' -o -name 'ggml-*' \) -print)
[ -z "$left" ] || fail "left after SIGTERM: $left"
[ -z "$(ls "$d/tmp")" ] || fail "left in the temporary folder: $(ls "$d/tmp")"
ended "the bridge call" "$caller"
echo "no partial model, no temporary folder and no process left after SIGTERM"
