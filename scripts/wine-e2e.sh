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
# Wine reads the arguments in the locale's encoding.
export LC_ALL=C.UTF-8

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
# Wine's server lists every object it holds when the board's pseudo-terminal hangs up on it
# (SIGHUP): tens of thousands of lines on the standard error of whichever program started it,
# here a run under test. So each program waits for the last one's server to end (it ends by
# itself once Wine's helper processes have) and starts its own by hand, with that list going to
# a log. A run's own output and status are untouched.
start_server() { "$wineserver" >>"$work/wineserver.log" 2>&1 || true; }
wine_run() {
  "$wineserver" -w
  start_server
  "$wine" "$@"
}
"$sim" --write-algos "$work/home/" >/dev/null
wine_run "$cli" --version
wine_run "$cli" ports | tee "$work/ports.txt"
tr -d '\r' <"$work/ports.txt" | grep '^  COM5 ' >/dev/null || { echo "ports does not list COM5" >&2; exit 1; }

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
  wine_run "$cli" program "$(windows_path "$PWD/examples/blink.out")" --port 5 "$@"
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
wine_run "$cli" home "$(windows_path "$work/home")"
start_board --hang-up block:2
status=0
program 2>"$work/hang-up.err" || status=$?
stop_board
cat "$work/hang-up.err"
[ "$status" -eq 1 ] || { echo "the run ended with status $status, not 1" >&2; exit 1; }
# Windows writes its lines with a carriage return before the line feed.
tr -d '\r' <"$work/hang-up.err" | grep '^Lost the connection to the target on COM5\.$' >/dev/null ||
  { echo "no lost-connection message" >&2; exit 1; }
"$wineserver" -w

# grep reads to the end in these checks: with pipefail, grep -q leaving early would fail the
# pipeline with SIGPIPE whenever the text comes before the end of a long output (the usage).
# Runs kestrin-cli.exe with the arguments after STATUS and TEXT; it must end with STATUS and say
# TEXT (a fixed string) on standard error.
expect() {
  local want=$1 text=$2 status=0
  shift 2
  wine_run "$cli" "$@" >"$work/edge.out" 2>"$work/edge.err" || status=$?
  if [ "$status" -ne "$want" ] || ! tr -d '\r' <"$work/edge.err" | grep -F -- "$text" >/dev/null; then
    cat "$work/edge.out" "$work/edge.err"
    echo "kestrin-cli.exe $*: status $status, expected $want and \"$text\"" >&2
    exit 1
  fi
}

echo "--- --help names the COM ports as Windows writes them"
wine_run "$cli" program --help | tr -d '\r' | grep -F 'COMn or \\.\COMn' >/dev/null ||
  { echo "program --help does not name COMn and \\.\COMn" >&2; exit 1; }

echo "--- a bad port name is bad usage whichever option names it; so is one port named twice"
blink=$(windows_path "$PWD/examples/blink.out")
for device in COM0 COM256 'COM5 ' '\\.\COM0' '\\?\COM5' LPT1 /dev/ttyS0; do
  expect 2 "is not a COM port" program "$blink" --device "$device"
done
expect 2 "--port takes a number from 1 to 255" program "$blink" --port 256
for pair in "--port 5 --device com5" "--device COM5 --device \\\\.\\com5" \
            "--device \\\\.\\COM5 --port 5" "--device com12 --device \\\\.\\COM12"; do
  read -ra given <<<"$pair"
  expect 2 "are the same line" program "$blink" "${given[@]}"
done

echo "--- a trace or log under another spelling of a file the run reads is refused, which is left whole"
mkdir -p "$work/fw"
cp examples/blink.out "$work/fw/blink.out"
kernel="$work/home/Algos/VX7G/Kernel/Kernel.out"
sums=$(md5sum "$work/fw/blink.out" "$kernel")
fw=$(windows_path "$work/fw")
ln -s "$work/fw" "$WINEPREFIX/dosdevices/p:"
for trace in "\\\\?\\$fw\\blink.out" "\\\\.\\$fw\\BLINK.OUT" 'P:\blink.out' "$fw/blink.out"; do
  expect 2 "which this run reads" program "$fw\\blink.out" --port 5 --trace "$trace"
done
expect 2 "which this run reads" program "$fw\\blink.out" --port 5 \
  --log "\\\\?\\$(windows_path "$kernel")"
[ "$(md5sum "$work/fw/blink.out" "$kernel")" = "$sums" ] ||
  { echo "a refused trace or log changed a file the run reads" >&2; exit 1; }

echo "--- a trace or log named after a DOS device is refused"
for name in 'C:\logs\COM5.jsonl' com5.txt NUL. 'aux .log' con; do
  expect 2 "names the device" program "$blink" --port 5 --log "$name"
  expect 2 "names the device" program "$blink" --port 5 --trace "$name"
done

echo "--- a station on COM5 programs boards as they are plugged in, each with its own number, until Ctrl+C"
# Its job, image, counter and record in a folder named outside any ANSI code page.
station="$work/Станция"
rm -rf "$station"
mkdir -p "$station"
cp examples/station/board.out "$station/board.out"
cat >"$station/job.json" <<JOB
{"image": "board.out", "sha256": "$(sha256sum "$station/board.out" | cut -d' ' -f1)",
 "sectors": [0, 1], "lock": "default-setting", "slots": ["COM5"],
 "number": {"symbol": "_board_serial", "words": 2, "format": "bcd",
            "counter": {"file": "serial.counter", "start": 1000, "step": 1, "last": 9999}},
 "record": "station.jsonl"}
JOB
start_board --plug-cycle 300:200
status=0
"$wineserver" -w
start_server
timeout --preserve-status -s INT 20 "$wine" "$cli" station "$(windows_path "$station/job.json")" \
  >"$work/station.out" 2>&1 || status=$?
stop_board >/dev/null
tr -d '\r' <"$work/station.out" | grep -v '^COM5: working' | tail -n 8
[ "$status" -eq 0 ] || { echo "the station ended with status $status, not 0" >&2; exit 1; }
passed=$(tr -d '\r' <"$work/station.out" | grep -c '^COM5: PASSED, number 1[0-9]\{3\} ' || true)
numbers=$(grep -o '"serialNumber":[0-9]*' "$station/station.jsonl" | sort | uniq -d | wc -l)
[ "$passed" -ge 2 ] || { echo "the station passed $passed boards in 20 s, not 2 or more" >&2; exit 1; }
[ "$numbers" -eq 0 ] || { echo "a number went into two boards" >&2; exit 1; }
grep -q '"slot":"COM5"' "$station/station.jsonl" || { echo "no record names the slot" >&2; exit 1; }

echo "--- a port that is missing, or is no port, says so"
rm -f "$work/tty"
expect 1 "there is no port COM5 on this computer" program "$blink" --port 5
expect 1 "there is no port COM9 on this computer" program "$blink" --port 9
touch "$work/not-a-port"
ln -s "$work/not-a-port" "$WINEPREFIX/dosdevices/com8"
expect 1 "COM8 is not a serial port" program "$blink" --port 8

echo "--- a run from folders named in German and Russian, passwords saved by PowerShell"
for folder in "Prüfstand" "Стенд"; do
  rm -rf "${work:?}/$folder"
  mkdir -p "$work/$folder"
  cp -r "$work/home" "$work/$folder/home"
  cp examples/blink.out "$work/$folder/blink.out"
  # PowerShell's > writes UTF-16 LE with a byte-order mark and CRLF line ends.
  printf '# %s\r\nunlock 1 2 3 4\r\nlock 5 6 7 8\r\n' "$folder" | iconv -f UTF-8 -t UTF-16 \
    >"$work/$folder/passwords.txt"
  at=$(windows_path "$work/$folder")
  wine_run "$cli" home "$at\\home" | tr -d '\r' | grep -xF "Home directory: $at\\home\\" >/dev/null ||
    { echo "home did not take the folder $at\\home" >&2; exit 1; }
  wine_run "$cli" home | tr -d '\r' | grep -xF "$at\\home\\" >/dev/null ||
    { echo "home does not show $at\\home back" >&2; exit 1; }
  start_board --verify examples/blink.out
  status=0
  wine_run "$cli" program "$at\\blink.out" --port 5 --passwords "$at\\passwords.txt" \
    --log "$at\\runs.jsonl" 2>"$work/unicode.err" || status=$?
  stop_board
  cat "$work/unicode.err"
  [ "$status" -eq 0 ] || { echo "the run from $at ended with status $status" >&2; exit 1; }
  grep -q '^flash holds ' "$work/sim.log" || { echo "the board's flash does not hold the file" >&2; exit 1; }
  grep -qF '"blink.out"' "$work/$folder/runs.jsonl" ||
    { echo "no run record in $at\\runs.jsonl" >&2; exit 1; }
done
"$wineserver" -w
echo "Every run under Wine behaved."
