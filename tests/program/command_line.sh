#!/usr/bin/env bash
# The command line: --help and --version answer and end with 0; an unknown option ends with 2 and
# one line naming it on standard error, before the program starts (no data folder, no address).
set -u
bin=$1
fail=0
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# args | expected exit code | stream | pattern that stream must match
cases=(
  "--help|0|out|^Usage: morvane "
  "--version|0|out|^Morvane [0-9]+\.[0-9]+\.[0-9]+$"
  "--background --version|0|out|^Morvane [0-9]"
  "--bogus|2|err|^morvane: unknown option .*--bogus"
  "--headless -x|2|err|-x"
  "--help|0|out|--toggle .*dictation"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args want stream pattern <<<"$case"
  # shellcheck disable=SC2086
  LANG=en_US.UTF-8 LC_ALL= LANGUAGE= HOME=$home XDG_DATA_HOME=$home/data \
    XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    timeout 20 "$bin" $args >"$home/out" 2>"$home/err"
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "$args: exit code $rc, expected $want"; cat "$home/err"; fail=1; continue
  fi
  if ! grep -Eq -- "$pattern" "$home/$stream"; then
    echo "$args: $stream does not match '$pattern':"; cat "$home/$stream"; fail=1
  fi
  if [ "$stream" = err ] && [ "$(wc -l <"$home/err")" -ne 1 ]; then
    echo "$args: expected one line on standard error:"; cat "$home/err"; fail=1
  fi
  if [ -s "$home/$([ "$stream" = out ] && echo err || echo out)" ]; then
    echo "$args: unexpected output on the other stream"; fail=1
  fi
done
if [ -e "$home/data" ]; then
  echo "a data folder was made: the program started"; fail=1
fi
[ "$fail" -eq 0 ] && echo "command line answered as expected"
exit "$fail"
