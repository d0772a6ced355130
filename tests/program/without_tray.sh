#!/usr/bin/env bash
# On an X desktop without a tray panel (no StatusNotifier watcher on the session bus) the program
# stays within reach: a background start of a set-up user still shows the main window, closing it
# minimises it (the window manager keeps it iconic, not withdrawn), and the page's quit ends the
# program with exit code 0. Fails when the desktop cannot be started.
set -u
bin=$1
. "$(dirname "$0")/x_desktop.sh"

mkdir -p "$XDG_DATA_HOME/app.morvane.desktop"
echo '{"onboarded": true, "sounds": false, "auto_update": false}' >"$XDG_DATA_HOME/app.morvane.desktop/settings.json"

main_shown() { [ -n "$(window main)" ]; }
# The X id of the program's main window.
main_id() {
  local id
  for id in $(xwininfo -root -tree | awk '/"Morvane"/ {print $1}'); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"' && echo "$id" && return
  done
}
main_iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Iconic"; }
running() { kill -0 "$program" 2>/dev/null; }
ended() { ! running; }

start --background
until_true main_shown || fail "the main window was not shown after a background start without a tray"
id=$(main_id)
wmctrl -i -c "$id" || fail "wmctrl could not ask the window to close"
until_true main_iconic "$id" || fail "the closed main window is not iconic: $(xprop -id "$id" WM_STATE)"
running || fail "closing the main window ended the program"

address=$(sed -n 's/^Morvane: //p' "$d/out")
reply=$(python3 "$(dirname "$0")/bridge_call.py" "$address" quit_app) || fail "bridge call: $reply"
until_true ended || fail "the program still runs after quit_app"
wait "$program"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc after quit_app"
echo "without a tray: main shown at a background start, minimised on close, quit from the page"
