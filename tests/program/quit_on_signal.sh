#!/usr/bin/env bash
# The program starts, and SIGTERM, SIGINT or SIGHUP ends it in order with exit code 0.
set -u
bin=$1
for sig in TERM INT HUP; do
  home=$(mktemp -d)
  log=$home/stderr.log
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    "$bin" --background >"$home/stdout.log" 2>"$log" &
  pid=$!
  # Wait (bounded) until it has logged its start.
  for _ in $(seq 1 200); do
    grep -q "start: Morvane" "$log" 2>/dev/null && break
    sleep 0.05
  done
  kill -"$sig" "$pid"
  wait "$pid"
  rc=$?
  rm -rf "$home"
  if [ "$rc" -ne 0 ]; then
    echo "exit code $rc after SIG$sig"
    exit 1
  fi
done
echo "exit code 0 after SIGTERM, SIGINT and SIGHUP"
