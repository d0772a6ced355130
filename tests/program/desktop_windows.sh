#!/usr/bin/env bash
# On an X desktop (a private Xvfb with openbox and a session bus) the program opens its main
# window at its size, shows the indicator at its place for a panel preview asked through the
# bridge and hides it again, and quits in order on SIGTERM; its windows carry the launcher's class
# and WebKit's storage stays in the program's folders; with --headless it opens no window at all
# and maps none of the desktop libraries (GTK, WebKitGTK, the tray's), which live in the desktop
# module loaded only for a desktop, nor FFmpeg's or libcurl, loaded on first use.
# Fails when the desktop cannot be started.
set -u
bin=$1
watch=$2
source "$(dirname "$0")/x_desktop.sh"
stop() {
  kill -TERM "$program"
  wait "$program"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM ($*)"
}

main_shown() { [ -n "$(window main)" ]; }
# The indicator's preview lasts 1.5 s, less than a few polls take on a busy machine, so its
# showing and hiding are read from the X server's events, which the watcher logs as they come.
"$watch" >"$d/windows" 2>&1 &
pids+=($!)
until_true grep -qx ready "$d/windows" || fail "the window watcher did not start"
seen=0  # the watcher's lines before the preview was asked
since() { tail -n +$((seen + 1)) "$d/windows"; }
indicator_shown() { since | grep -q '^indicator mapped '; }
indicator_placed() { since | grep -qx 'indicator mapped 300x64+490+626'; }
indicator_hidden() { since | sed -n '/^indicator mapped /,$p' | grep -q '^indicator unmapped'; }

# The shared libraries the running program has mapped, one a line.
mapped() { grep -o '/[^ ]*\.so[^ ]*' "/proc/$program/maps" | sort -u; }
desktop_libraries='/(morvane-desktop\.so|libgtk-3\.so|libwebkit2gtk-[^/]*\.so|libayatana-appindicator3\.so)'
# Libraries loaded on first use: FFmpeg's when a media file is first decoded, libcurl by the
# first HTTP request (the update check waits 20 s after a start).
on_demand_libraries='/lib(avformat|avcodec|avutil|swresample|curl[^/]*)\.so'

start
until_true main_shown
mapped | grep -q '/morvane-desktop\.so$' || fail "the desktop module is not loaded on a desktop"
size=$(window main)
[ "${size%%+*}" = "1000x680" ] || fail "main window: '${size}', expected a viewable 1000x680 window"
# The page windows' class is the one the launcher names, so the desktop ties them to it. Only
# windows with a role are ours: the tray's fallback icon is classed by the indicator library.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/morvane.desktop.in")
for id in $(xwininfo -root -tree | awk '/"Morvane"/ {print $1}'); do
  xprop -id "$id" WM_WINDOW_ROLE | grep -q '"' || continue
  classes=$(xprop -id "$id" WM_CLASS)
  [ "$classes" = "WM_CLASS(STRING) = \"morvane\", \"$wm_class\"" ] || fail "window $id: $classes"
done
# The preview shows the glass panel centred, its bottom edge 110 px above the screen's, and hides
# it 1.5 s later.
address=$(sed -n 's/^Morvane: //p' "$d/out")
seen=$(wc -l <"$d/windows")
reply=$(python3 "$(dirname "$0")/bridge_call.py" "$address" preview_panel) || fail "bridge call: $reply"
until_true indicator_shown || fail "the indicator was not shown for the preview"
until_true indicator_placed ||
  fail "indicator at $(since | grep '^indicator mapped' | tr '\n' ' '), expected 300x64+490+626"
until_true indicator_hidden || fail "the indicator was not hidden after the preview"
stop

# WebKit keeps the pages' storage and cache in the program's own folders.
for folder in "$XDG_DATA_HOME/morvane" "$d/.cache/morvane"; do
  [ ! -e "$folder" ] || fail "WebKit made $folder"
done

start --headless
sleep 1
[ -z "$(xwininfo -root -tree | grep '"Morvane"')" ] || fail "a window opened with --headless"
mapped | grep -q '/libc\.so' || fail "cannot read the headless program's mapped libraries"
loaded=$(mapped | grep -E "$desktop_libraries")
[ -z "$loaded" ] || fail "a headless start mapped desktop libraries: $loaded"
loaded=$(mapped | grep -E "$on_demand_libraries")
[ -z "$loaded" ] || fail "a headless start mapped libraries it loads on first use: $loaded"
stop --headless
echo "main window 1000x680 and the indicator's preview on the desktop, none headless, exit code 0"
