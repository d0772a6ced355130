# Sourced by a program test: a private X desktop (Xvfb on a display it picks itself,
# openbox and a session bus without a tray panel) in a fresh home folder, torn down on exit.
# Expects $bin (the program); sets $d (the folder), $DISPLAY and $DBUS_SESSION_BUS_ADDRESS.
d=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$d"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$d/err" ] && tail -5 "$d/err"; exit 1; }
# Polls (up to a minute, for a busy machine) until the command succeeds.
until_true() { for _ in $(seq 1 1200); do "$@" && return 0; sleep 0.05; done; return 1; }

mkdir -m 700 "$d/run"
export HOME=$d XDG_DATA_HOME=$d/data XDG_CONFIG_HOME=$d/config XDG_RUNTIME_DIR=$d/run
export LANG=C.UTF-8 MORVANE_UPDATE_FEED=http://127.0.0.1:9/windows/latest.json

# -noreset: otherwise the server resets each time its last client (a polling xprop) leaves and
# drops a connection that arrives meanwhile, such as the window manager's.
Xvfb -noreset -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$d/display" 2>/dev/null &
pids+=($!)
until_true test -s "$d/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$d/display")
openbox --sm-disable 2>/dev/null &
pids+=($!)
until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
dbus-daemon --config-file="$(dirname "$0")/../desktop/session_bus.conf" --nofork --nopidfile --print-address=4 4>"$d/bus" 2>/dev/null &
pids+=($!)
until_true test -s "$d/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$d/bus")

# "<width>x<height>+<x>+<y>" of the viewable program window with this role, or nothing.
window() {
  local id
  for id in $(xwininfo -root -tree | awk '/"Morvane"/ {print $1}'); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" || continue
    xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                              /Width:/ {w=$2} /Height:/ {h=$2} /Map State: IsViewable/ {v=1}
                              END {if (v) print w "x" h "+" x "+" y}'
  done
}

# Starts the program with the given arguments and waits until it prints its address.
start() {
  "$bin" "$@" >"$d/out" 2>"$d/err" &
  program=$!
  until_true grep -q "^Morvane: http" "$d/out" || fail "no address printed ($*)"
}
