#!/usr/bin/env bash
# Runs a Windows program under Wine in a fresh prefix of its own and exits with its status:
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The prefix is made under KESTRIN_WINE_ROOT (default: wine/ beside the program), named after
# the program, and is never ~/.wine. Wine's own chatter is kept out of the output.
set -euo pipefail
exe=$(realpath "$1")
shift
root=${KESTRIN_WINE_ROOT:-$(dirname "$exe")/wine}
prefix="$root/$(basename "$exe" .exe)"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$prefix"
mkdir -p "$prefix"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
# Wine's helper processes outlive the program for a moment and would hold a pipe open: the
# program's output goes through a file.
status=0
"$wine" "$exe" "$@" >"$prefix/output.txt" 2>&1 || status=$?
"$wineserver" -w
cat "$prefix/output.txt"
exit "$status"
