#!/usr/bin/env bash
# A quit while a link job runs (a downloader that never ends and has a child of its own) leaves
# no process of the program's and no work folder behind: after SIGTERM the program ends in order
# with exit code 0, and the downloader ends with all it started; after SIGKILL the downloader
# still ends with the program (what the downloader started is its own to end).
set -u
bin=$1
here=$(dirname "$0")
d=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  for f in "$d"/pids/*; do [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null; done
  rm -rf "$d"
}
trap cleanup EXIT
# shellcheck source=quit_helpers.sh
. "$here/quit_helpers.sh"

mkdir -p "$d/bin" "$d/tmp" "$d/pids" -m 700 "$d/run"
# The downloader: notes its own pid and its child's, then waits for ever.
cat >"$d/bin/yt-dlp" <<SCRIPT
#!/bin/sh
sleep 300 &
echo \$! >"$d/pids/child"
echo \$\$ >"$d/pids/downloader"
wait
SCRIPT
chmod +x "$d/bin/yt-dlp"
export HOME=$d XDG_DATA_HOME=$d/data XDG_CONFIG_HOME=$d/config XDG_RUNTIME_DIR=$d/run
export TMPDIR=$d/tmp PATH=$d/bin:$PATH LANG=C.UTF-8
export MORVANE_UPDATE_FEED=http://127.0.0.1:9/linux/latest.json
unset DISPLAY WAYLAND_DISPLAY

# Starts the program, adds a link job and waits until the downloader runs.
start_with_link_job() {
  rm -f "$d"/pids/*
  "$bin" --headless >"$d/out" 2>"$d/err" &
  program=$!
  until_true grep -q "^Morvane: http" "$d/out" || fail "no address printed"
  local address reply
  address=$(sed -n 's/^Morvane: //p' "$d/out")
  reply=$(python3 "$here/bridge_call.py" "$address" media_add_links \
    '{"text": "https://example.com/watch?v=1"}') || fail "bridge call: $reply"
  until_true test -s "$d/pids/child" || fail "the downloader did not start ($reply)"
  until_true test -s "$d/pids/downloader" || fail "the downloader did not note its pid"
  ls "$d/tmp" | grep -q '^morvane-link-' || fail "no work folder while the job runs"
}

start_with_link_job
kill -TERM "$program"
wait "$program"
rc=$?
program=
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
ended SIGTERM "$(cat "$d/pids/downloader")" "$(cat "$d/pids/child")"
left=$(ls "$d/tmp")
[ -z "$left" ] || fail "left in the temporary folder after SIGTERM: $left"
grep -q "quit: stopped in order" "$d/err" || fail "the ordered end was not logged"

start_with_link_job
kill -KILL "$program"
wait "$program" 2>/dev/null
program=
ended SIGKILL "$(cat "$d/pids/downloader")"
kill -KILL "$(cat "$d/pids/child")" 2>/dev/null
echo "no process and no work folder left after SIGTERM; no process after SIGKILL"
