#!/usr/bin/env bash
# After an update the old copy starts the new one and quits. The new copy, told the old one's
# process id, waits until that one has ended and then takes over, instead of handing its start to
# the copy that is going away and ending with it.
set -u
bin=$1
home=$(mktemp -d)
old= new=
cleanup() {
  for pid in $old $new; do kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$home"/*.log; do echo "--- $f"; tail -5 "$f"; done; exit 1; }
mkdir -m 700 "$home/run"
start() {  # name, then extra environment
  local name=$1
  shift
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
    MORVANE_UPDATE_FEED=http://127.0.0.1:9/latest.json "$@" \
    "$bin" --headless >"$home/$name.out.log" 2>"$home/$name.err.log" &
}
# Waits up to a minute for a pattern in a file.
await() {
  for _ in $(seq 1 1200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

start old
old=$!
await "$home/old.out.log" '^Morvane: http' || fail "the old copy printed no address"
start new MORVANE_REPLACED_COPY="$old"
new=$!
await "$home/new.err.log" 'waiting for the previous version' || fail "the new copy does not wait"
kill -0 "$new" 2>/dev/null || fail "the new copy ended while the old one ran"

kill -TERM "$old"
wait "$old"
rc=$?
old=
[ "$rc" -eq 0 ] || fail "the old copy ended with $rc"
await "$home/new.out.log" '^Morvane: http' || fail "the new copy did not take over"
kill -TERM "$new"
wait "$new"
rc=$?
new=
[ "$rc" -eq 0 ] || fail "the new copy ended with $rc"
echo "the new copy waited for the old one and took over"
