#!/usr/bin/env bash
# The demo: installs what is missing, builds Kestrin, starts a simulated board at 38400 baud,
# programs examples/blink.out into it with kestrin-cli, and shows that the board's flash holds
# the file. Everything it writes stays under the build folder, its settings included.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${KESTRIN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target kestrin-cli kestrin-sim

demo=$(realpath -m "$build/demo")
rm -rf "$demo"
mkdir -p "$demo"
export KESTRIN_MACHINE_CONFIG_DIR="$demo/config/machine"
export KESTRIN_USER_CONFIG_DIR="$demo/config/user"
sim="$build/sim/kestrin-sim"
cli="$build/cli/kestrin-cli"
example=examples/blink.out
step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

step "The board's own programs (flash kernel, Clear, Erase, Program) go to $demo/home/Algos"
"$sim" --write-algos "$demo/home/"

step "Starting kestrin-sim: a KORVAN-VX7X board (DIN 0510) at 38400 baud"
"$sim" --baud 38400 --link "$demo/ttyKESTRIN" --flash-out "$demo/flash.txt" \
  --verify "$example" >"$demo/sim.log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$demo/ttyKESTRIN" ] && break; sleep 0.05; done
if [ ! -e "$demo/ttyKESTRIN" ]; then
  echo "kestrin-sim did not start:" >&2
  cat "$demo/sim.log" >&2
  exit 1
fi
echo "The board is on $(readlink "$demo/ttyKESTRIN")"

step "A run before the home directory is set cannot find the flash kernel:"
"$cli" program "$example" --device "$demo/ttyKESTRIN" || echo "(exit status $?)"

step "Setting the home directory and mapping COM1 to the board"
"$cli" home "$demo/home"
"$cli" ports --map 1 "$demo/ttyKESTRIN"

step "Programming $example on COM1"
"$cli" program "$example" --port 1 --sectors 0,1,2,3

step "What the board saw, and whether its flash holds $example"
kill -TERM "$sim_pid"
wait "$sim_pid" || true
trap - EXIT
tail -n +2 "$demo/sim.log"
echo "The whole flash is in $demo/flash.txt"
grep -q '^flash holds ' "$demo/sim.log"
