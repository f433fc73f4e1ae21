#!/usr/bin/env bash
# Takes the desktop program's screenshots as a person sees them: on a virtual X display (Xvfb)
# with a small window manager (openbox), so that windows have their frames.
#   scripts/screenshots.sh <ui_screenshots program> <folder>
# Writes the pictures at 1, 1.5 and 2 times scale and with a dark palette. Needs xvfb and
# openbox (scripts/install-deps.sh installs them).
set -euo pipefail

program=$1
folder=$2
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done
mkdir -p "$folder"
rm -f "$folder"/*.png

# Xvfb picks a free display and writes its number on the descriptor it is given.
displayfile=$(mktemp)
Xvfb -displayfd 4 -screen 0 3000x2000x24 -nolisten tcp 4>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
if [ ! -s "$displayfile" ]; then
  echo "screenshots: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$displayfile")"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

export QT_QPA_PLATFORM=xcb
# The settings the program touches stay in a folder of their own.
config=$(mktemp -d)
trap 'cleanup; rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config" KESTRIN_USER_CONFIG_DIR="$config/user" \
  KESTRIN_MACHINE_CONFIG_DIR="$config/machine"

"$program" "$folder"
QT_SCALE_FACTOR=1.5 "$program" "$folder" --suffix -1.5x
QT_SCALE_FACTOR=2 "$program" "$folder" --suffix -2x
"$program" "$folder" --suffix -dark --dark
