#!/usr/bin/env bash
# Builds the Debian package from a configured and built folder, shows its declared
# dependencies, unpacks it into a clean folder and runs a whole programming run with the
# unpacked kestrin-cli against the unpacked kestrin-sim, with the unpacked Algos tree.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$build"
rm -f kestrin_*.deb
cpack -G DEB >/dev/null
deb=$(ls kestrin_*.deb)
echo "Package: $deb"
dpkg-deb --info "$deb"

root=$(mktemp -d)
trap 'kill "${sim_pid:-}" 2>/dev/null || true; rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/unpacked"
bin="$root/unpacked/usr/bin"
share="$root/unpacked/usr/share/kestrin"
for program in kestrin kestrin-cli kestrin-sim; do
  [ -x "$bin/$program" ] || { echo "missing $program in the package" >&2; exit 1; }
done
"$bin/kestrin-cli" --version

export KESTRIN_MACHINE_CONFIG_DIR="$root/config/machine" KESTRIN_USER_CONFIG_DIR="$root/config/user"
"$bin/kestrin-sim" --baud 0 --link "$root/tty" --verify "$share/examples/blink.out" \
  >"$root/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$root/tty" ] && break; sleep 0.05; done
"$bin/kestrin-cli" program "$share/examples/blink.out" --device "$root/tty" --home "$share/"
kill -TERM "$sim_pid"
wait "$sim_pid"
sim_pid=
cat "$root/sim.log"
grep -q '^flash holds ' "$root/sim.log"
echo "The unpacked package programmed the simulated board."
