#!/usr/bin/env bash
# Start-up figures of the shell beside the server alone, on copies of the
# installation that `make root` laid out, under an Xvfb of its own with the
# tray manager double of the tests and a browser that only records:
#   - KeldoHS started alone (as scripts/run-server starts it): from its
#     start to the home page answering 200, and its peak RSS;
#   - KeldoVell: from its start to both its tray icon docked and the home
#     page answering, and the shell's own peak RSS (KeldoHS not counted).
# Each of ROUNDS rounds measures both, one after the other; the medians,
# the time ratio and the time the shell adds are printed. Goals: the shell
# adds at most 0.3 s to the server's own start and at most 30 MB. It
# prints figures and asserts nothing. Not part of `make test`.
#
#   bench/shell-start.sh          (BUILD=build, ROUNDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
ROUNDS="${ROUNDS:-5}"

# The pieces of the load benchmarks, without their peers (nginx, wrk):
# this one needs what the tests need (scripts/install-deps).
. bench/peer-support.sh
if [ ! -x "$BUILD/root/KeldoVell" ] || [ ! -x "$BUILD/bin/test_traymanager_double" ]; then
  echo "shell-start: build the shell and the tests' tray double first (make root BUILD=$BUILD)" >&2
  exit 1
fi
WORK="$(realpath "$(mktemp -d)")"
SERVER_PID="" NGINX_PID="" KIWIX_PID=""
XVFB_PID=""
TRAY_PID=""
SHELL_PID=""
shell_start_cleanup() {
  local pid
  for pid in "$SHELL_PID" "$TRAY_PID" "$XVFB_PID"; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  done
  bench_cleanup
}
trap shell_start_cleanup EXIT

# A session of its own: no session bus (the tray is the X one here), the
# browser records the addresses it is given.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK/tmp"
export DBUS_SESSION_BUS_ADDRESS="" BROWSER="$PWD/tests/support/recording-browser"
export KELDO_BROWSER_RECORD="$WORK/browser.txt"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
mkdir -p "$HOME/.cache" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
disown "$XVFB_PID"
for _ in $(seq 1 600); do
  [ -s "$WORK/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$WORK/display")"
"$BUILD/bin/test_traymanager_double" >"$WORK/tray.txt" &
TRAY_PID=$!
disown "$TRAY_PID"
for _ in $(seq 1 600); do
  grep -q '^ready ' "$WORK/tray.txt" 2>/dev/null && break
  sleep 0.05
done

now() { date +%s.%N; }
docked() { grep -c '^dock ' "$WORK/tray.txt" || true; }
answers() { [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$PORT/index.cgi")" = 200 ]; }
# The peak resident set of a running process in kB.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# fresh_root: a copy of the laid-out installation in WORK/root on a free port.
fresh_root() {
  rm -rf "$WORK/root"
  cp -r "$BUILD/root" "$WORK/root"
  PORT="$(free_port)"
  sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"
}

# since START: the seconds from START to now.
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# server_round: KeldoHS alone; sets TOOK (seconds) and PEAK (kB).
server_round() {
  fresh_root
  local start
  start=$(now)
  "$WORK/root/KeldoHS" "$(cat "$WORK/root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  until answers; do
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then echo "shell-start: KeldoHS ended:" >&2; cat "$WORK/server.out" >&2; exit 1; fi
    sleep 0.01
  done
  TOOK=$(since "$start")
  PEAK=$(peak_kb "$SERVER_PID")
  stop_keldohs "$PORT"
}

# shell_round: KeldoVell once its icon docked and the home page answers;
# sets TOOK and PEAK.
shell_round() {
  fresh_root
  local start before
  before=$(docked)
  start=$(now)
  "$WORK/root/KeldoVell" </dev/null >"$WORK/shell.out" 2>&1 &
  SHELL_PID=$!
  local deadline=$((SECONDS + 120))
  until [ "$(docked)" -gt "$before" ] && answers; do
    if ! kill -0 "$SHELL_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "shell-start: the shell did not dock its icon and serve the home page (is the shell built?):" >&2
      cat "$WORK/shell.out" >&2
      tail -n 20 "$WORK/root/log/system.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.01
  done
  TOOK=$(since "$start")
  PEAK=$(peak_kb "$SHELL_PID")
  # The shell stops the server before it ends (SIGTERM is the session's end).
  kill -TERM "$SHELL_PID"
  wait "$SHELL_PID" || true
  SHELL_PID=""
  for _ in $(seq 1 600); do
    local running="" exe
    for exe in /proc/[0-9]*/exe; do
      [ "$(readlink "$exe" 2>/dev/null)" = "$WORK/root/KeldoHS" ] && running=1
    done
    [ -z "$running" ] && break
    sleep 0.05
  done
}

: >"$WORK/rounds"
for round in $(seq 1 "$ROUNDS"); do
  server_round
  server_s=$TOOK server_kb=$PEAK
  printf "round %d: KeldoHS alone %.3f s, peak %d kB\n" "$round" "$server_s" "$server_kb"
  shell_round
  printf "round %d: KeldoVell to icon and home page %.3f s, its peak %d kB\n" "$round" "$TOOK" "$PEAK"
  echo "$server_s $server_kb $TOOK $PEAK" >>"$WORK/rounds"
done

server_s=$(round_median 1)
server_kb=$(round_median 2)
shell_s=$(round_median 3)
shell_kb=$(round_median 4)
awk -v a="$server_s" -v b="$shell_s" -v ka="$server_kb" -v kb="$shell_kb" -v ratio="$(round_ratio 3 1)" 'BEGIN {
  printf "KeldoHS alone: start to home page %.3f s, peak RSS %.1f MB (medians)\n", a, ka / 1024
  printf "KeldoVell: start to tray icon and home page %.3f s, its own peak RSS %.1f MB (medians)\n", b, kb / 1024
  printf "KeldoVell/KeldoHS start time: %.3f; the shell adds %.3f s (goal: at most 0.3 s) and %.1f MB (goal: at most 30 MB)\n", ratio, b - a, kb / 1024
}'
