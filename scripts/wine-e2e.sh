#!/usr/bin/env bash
# The Windows kestrin-cli.exe under Wine against kestrin-sim on Linux: COM5 of a fresh Wine
# prefix is the simulated board's pseudo-terminal, `ports` must list it, a whole run must leave
# the file in the board's flash and the port at the rate it found, and a board that hangs up
# mid-run must end the run with the lost-connection message and exit status 1.
#   scripts/wine-e2e.sh WINDOWS_BUILD NATIVE_BUILD
set -euo pipefail
windows=$(realpath "$1")
native=$(realpath "$2")
cd "$(dirname "$0")/.."
cli="$windows/cli/kestrin-cli.exe"
sim="$native/sim/kestrin-sim"
work="$windows/wine-e2e"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT

# Wine takes Z: for the root of the Linux file system.
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

rm -rf "$work"
mkdir -p "$work/home" "$WINEPREFIX"
started=$(date +%s%N)
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
echo "Wine prefix made in $((($(date +%s%N) - started) / 1000000)) ms"
# COM5 goes into Wine's own port table, so that its mount manager links dosdevices/com5 to the
# board's link (which follows the board's pseudo-terminal from run to run) and registers the
# port the way Windows lists its ports; it reads the table when Wine starts.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/tty" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
# Started by hand so that what it prints when it ends goes to a log, not into the output.
"$wineserver" >"$work/wineserver.log" 2>&1
"$sim" --write-algos "$work/home/" >/dev/null
"$wine" "$cli" --version
"$wine" "$cli" ports | tee "$work/ports.txt"
tr -d '\r' <"$work/ports.txt" | grep -q '^  COM5 ' || { echo "ports does not list COM5" >&2; exit 1; }

# Starts kestrin-sim with the given options; its line is COM5.
start_board() {
  rm -f "$work/tty"
  "$sim" --link "$work/tty" "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do [ -e "$work/tty" ] && break; sleep 0.05; done
  [ -e "$work/tty" ] || { cat "$work/sim.log"; echo "kestrin-sim did not start" >&2; exit 1; }
  [ "$(readlink "$WINEPREFIX/dosdevices/com5")" = "$work/tty" ] ||
    { echo "Wine did not make COM5" >&2; exit 1; }
}

stop_board() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" || true
  sim_pid=
  cat "$work/sim.log"
}

program() {
  "$wine" "$cli" program "$(windows_path "$PWD/examples/blink.out")" --port 5 "$@"
}

# The strict boot loader takes a sync byte that crossed its answer for the kernel's first; behind
# a 16 ms adapter the answer takes more than a tick to come back. Wine keeps a port's raw mode to
# itself, but the rate is the port's settings (its DCB), which the run changes to 38400 and must
# put back.
for latency in 0 16; do
  echo "--- kestrin-cli.exe programs the board on COM5 (strict boot loader, ${latency} ms adapter) and gives the port back at its own rate"
  start_board --boot-loader strict --latency "$latency" --verify examples/blink.out
  stty -F "$work/tty" 4800
  status=0
  program --home "$(windows_path "$work/home/")" || status=$?
  speed=$(stty -F "$work/tty" speed)
  stop_board
  [ "$status" -eq 0 ] || { echo "the run ended with status $status" >&2; exit 1; }
  [ "$speed" = 4800 ] || { echo "COM5 was left at $speed baud instead of 4800" >&2; exit 1; }
  grep -q '^flash holds ' "$work/sim.log" || { echo "the board's flash does not hold the file" >&2; exit 1; }
done

echo "--- the board hangs up during the second block; the home directory is in the registry"
"$wine" "$cli" home "$(windows_path "$work/home")"
start_board --hang-up block:2
status=0
program 2>"$work/hang-up.err" || status=$?
stop_board
cat "$work/hang-up.err"
[ "$status" -eq 1 ] || { echo "the run ended with status $status, not 1" >&2; exit 1; }
# Windows writes its lines with a carriage return before the line feed.
tr -d '\r' <"$work/hang-up.err" | grep -q '^Lost the connection to the target on COM5\.$' ||
  { echo "no lost-connection message" >&2; exit 1; }
"$wineserver" -w
echo "Every run under Wine behaved."
