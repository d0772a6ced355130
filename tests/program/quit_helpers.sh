# Helpers of the tests that quit the program with work in flight; source it after setting `d`,
# the test's own folder (the program's standard error goes to "$d/err").

fail() { echo "FAIL: $*"; [ -f "$d/err" ] && tail -5 "$d/err"; exit 1; }
# Polls (up to 30 s) until the command succeeds.
until_true() { for _ in $(seq 1 600); do "$@" && return 0; sleep 0.05; done; return 1; }
# True when the process has ended (gone, or a zombie nobody reaped yet).
gone() { ! [ -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) [ZX]' "/proc/$1/stat" 2>/dev/null; }

# The given processes end within 30 s.
ended() {
  local how=$1 pid
  shift
  for pid in "$@"; do
    until_true gone "$pid" || fail "process $pid still runs after the program ended ($how)"
  done
}

# Every process below the given one, children first, one pid a line.
descendants() {
  local pid
  for pid in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$pid"
    descendants "$pid"
  done
}

# Starts the program headless (standard output in "$d/out") and sets `program` and `address`.
start_headless() {
  "$bin" --headless >"$d/out" 2>"$d/err" &
  program=$!
  until_true grep -q "^Morvane: http" "$d/out" || fail "no address printed"
  address=$(sed -n 's/^Morvane: //p' "$d/out")
}

# SIGTERM: the program ends in order with exit code 0 and every process it had started ends too.
quit_in_order() {
  local children
  children=$(descendants "$program")
  kill -TERM "$program"
  wait "$program"
  local rc=$?
  program=
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
  # shellcheck disable=SC2086
  ended SIGTERM $children
  grep -q "quit: stopped in order" "$d/err" || fail "the ordered end was not logged"
}
