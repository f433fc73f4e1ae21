#!/usr/bin/env bash
# What a 16K-word run of the Windows kestrin-cli.exe costs the machine under Wine: the CPU time
# of the program and of every process of its Wine prefix that outlives it (wineserver, the
# device and service hosts), over the run's wall time, against kestrin-sim on COM5. A run of
# `kestrin-cli.exe --version` is measured the same way and taken off, so that the second figure
# is the programming alone, without Wine starting and ending the program.
#   scripts/wine-cpu.sh WINDOWS_BUILD NATIVE_BUILD [RUNS]
set -euo pipefail
windows=$(realpath "$1")
native=$(realpath "$2")
runs=${3:-3}
cd "$(dirname "$0")/.."
cli="$windows/cli/kestrin-cli.exe"
sim="$native/sim/kestrin-sim"
work="$windows/wine-cpu"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ticks=$(getconf CLK_TCK)

sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  exec 9>&- 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT

windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Clock ticks used so far by the processes of this prefix (another program's Wine is not ours).
prefix_ticks() {
  local total=0 dir stat fields
  for dir in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -xF "WINEPREFIX=$WINEPREFIX" >/dev/null || continue
    stat=$(cat "$dir/stat" 2>/dev/null) || continue
    read -ra fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}

# Runs the Windows program with the arguments; prints "CPU-SECONDS WALL-SECONDS".
measure() {
  local before after user system wall
  before=$(prefix_ticks)
  /usr/bin/time -o "$work/time.txt" -f '%U %S %e' "$wine" "$cli" "$@" >/dev/null 2>"$work/run.err" ||
    true
  after=$(prefix_ticks)
  read -r user system wall < <(tail -n 1 "$work/time.txt")
  awk -v u="$user" -v s="$system" -v w="$wall" -v d=$((after - before)) -v t="$ticks" \
    'BEGIN { printf "%.3f %.3f\n", u + s + d / t, w }'
}

rm -rf "$work"
mkdir -p "$work/home" "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/tty" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" >"$work/wineserver.log" 2>&1
# A Wine program that waits for input all along keeps wineserver and Wine's service processes
# running between the runs, so that what they spend on a run is counted, not lost when they end.
mkfifo "$work/hold"
"$wine" cmd.exe <"$work/hold" >/dev/null 2>&1 &
exec 9>"$work/hold"
"$sim" --write-algos "$work/home/" >/dev/null
{
  echo "entry 0x0100"
  for s in 0 1 2 3; do
    printf 'section .sect%d address 0x%04X\nramp 4096 0x%04X 1\n' "$s" $((0x2000 * s + 0x100)) $((s * 7919))
  done
} >"$work/image.coff.txt"
"$native/tools/coffgen" "$work/image.coff.txt" "$work/image.out"
"$wine" "$cli" --version >/dev/null 2>&1

echo "kestrin-cli.exe programs 16K words into kestrin-sim on COM5 under Wine, $runs runs"
printf '%-4s %9s %9s %12s %16s\n' run cpu/s wall/s "whole run" "programming"
read -r base_cpu base_wall <<<"$(measure --version)"
echo "Wine starting and ending the program alone: ${base_cpu} s CPU in ${base_wall} s"
for run in $(seq "$runs"); do
  rm -f "$work/tty"
  "$sim" --link "$work/tty" --verify "$work/image.out" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do [ -e "$work/tty" ] && break; sleep 0.05; done
  read -r cpu wall <<<"$(measure program "$(windows_path "$work/image.out")" --port 5 \
                          --home "$(windows_path "$work/home/")" --skip-password)"
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" || true
  sim_pid=
  grep -q '^flash holds ' "$work/sim.log" ||
    { cat "$work/run.err" "$work/sim.log"; echo "run $run did not program the board" >&2; exit 1; }
  awk -v r="$run" -v c="$cpu" -v w="$wall" -v bc="$base_cpu" -v bw="$base_wall" 'BEGIN {
    printf "%-4s %9.3f %9.3f %11.1f%% %15.1f%%\n", r, c, w, 100 * c / w, 100 * (c - bc) / (w - bw) }'
done
