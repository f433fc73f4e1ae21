#!/usr/bin/env bash
# kestrin.exe under Wine, used as a person uses it: on a virtual X display (Xvfb) with a window
# manager, driven only by keys (xdotool). Port Settings keeps COM1, Set Home Directory picks the
# folder that holds the board's Algos tree in Windows' own folder dialog, Program Flash programs
# examples/blink.out into kestrin-sim on COM1 through the sectors dialog, and Program Several
# Ports programs the boards on COM2 and COM3 at once. Every board's flash must then hold the
# file. Takes screenshots of the sectors dialog, the main window after the run and the
# several-ports dialog.
#   scripts/wine-gui-e2e.sh FOLDER NATIVE_BUILD SHOTS
# FOLDER holds kestrin.exe with its DLLs and plugins (the unpacked zip); NATIVE_BUILD has
# kestrin-sim; the pictures go to SHOTS.
set -euo pipefail
program=$(realpath "$1/kestrin.exe")
sim=$(realpath "$2/sim/kestrin-sim")
shots=$(realpath -m "$3")
cd "$(dirname "$0")/.."
work=$(realpath -m "$(dirname "$shots")/wine-gui-e2e")
example=$PWD/examples/blink.out
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in Xvfb openbox xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null ||
    { echo "wine-gui-e2e: $tool is missing; run scripts/install-deps.sh test" >&2; exit 1; }
done
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
# A step that fails without a message of its own (Wine starting, the X server) says where.
trap 'echo "wine-gui-e2e: the step at line $LINENO failed" >&2' ERR

fail() {
  echo "wine-gui-e2e: $*" >&2
  shot "$shots/failure.png" || true
  exit 1
}

windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

rm -rf "$work" "$shots"
mkdir -p "$work/home" "$shots" "$WINEPREFIX"

# The display and its window manager, which gives the windows their frames and the focus.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)

# COM1 to COM3 are the boards' links, in Wine's own port table (read when Wine starts).
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
for port in 1 2 3; do
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /d "$work/tty$port" /f >/dev/null 2>&1
done
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" >"$work/wineserver.log" 2>&1
"$sim" --write-algos "$work/home/" >/dev/null

boards=()
start_board() {  # port
  "$sim" --link "$work/tty$1" --verify "$example" >"$work/sim$1.log" 2>&1 &
  boards[$1]=$!
  pids+=($!)
  for _ in $(seq 200); do [ -e "$work/tty$1" ] && break; sleep 0.05; done
  [ -e "$work/tty$1" ] || fail "kestrin-sim did not start on COM$1"
}

# The board says at exit whether its flash holds the file.
check_board() {  # port
  kill -TERM "${boards[$1]}" 2>/dev/null || true
  wait "${boards[$1]}" || true
  grep -q '^flash holds ' "$work/sim$1.log" ||
    { cat "$work/sim$1.log" >&2; fail "the flash of the board on COM$1 does not hold the file"; }
  echo "COM$1: $(grep '^flash holds ' "$work/sim$1.log")"
}

# The board prints a summary line after its device's path when the host closes the line.
run_over() {  # port, seconds
  for _ in $(seq $(($2 * 5))); do
    [ "$(wc -l <"$work/sim$1.log")" -ge 2 ] && return 0
    sleep 0.2
  done
  return 1
}

# A window by its whole title, once it is shown; its id.
window() {  # title pattern, seconds
  local id
  for _ in $(seq $((${2:-30} * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) && [ -n "$id" ] &&
      { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Keys go to whichever window has the focus, as a person's would.
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 30 "$1"; sleep 0.3; }

shot() {  # file: the whole screen as a person sees it
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}

# A window's own contents, by its id. Wine draws its dialogs and message boxes into windows
# whose pixels a grab of the root window does not show (they come out black there, with or
# without a compositor); the window itself holds them. Without the window manager's frame.
shot_window() {  # window id, file
  xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$2"
}

for port in 1 2 3; do start_board "$port"; done

echo "--- kestrin.exe starts"
"$wine" "$program" >"$work/kestrin.log" 2>&1 &
pids+=($!)
main=$(window ' - Kestrin$' 60) || fail "the main window did not show"
xdotool windowactivate --sync "$main"

echo "--- Port Settings (Ctrl+S): COM1, OK"
keys ctrl+s
window '^Edit Port Settings$' >/dev/null || fail "Port Settings did not open"
keys Return

echo "--- Set Home Directory (Edit menu): the folder that holds Algos"
keys alt+e Down Return
window '^(Set Home Directory|Select Folder)$' 20 >/dev/null || fail "the folder dialog did not open"
sleep 1
type_text "$(windows_path "$work/home")"
keys Return

echo "--- Program Flash (Ctrl+P): examples/blink.out"
# Wine gives the focus back to no window when its folder dialog closes.
xdotool windowactivate --sync "$main"
keys ctrl+p
window '^(Select the COFF file|Open)' 20 >/dev/null || fail "the file dialog did not open"
sleep 1
type_text "$(windows_path "$example")"
keys Return
sectors=$(window '^Sector Operation & Password Control$' 60) || fail "the sectors dialog did not open"
sleep 1
shot_window "$sectors" "$shots/sectors-dialog.png"
keys Return
done_box=$(window '^Kestrin$' 120) || fail "the run did not end with a message"
shot_window "$done_box" "$shots/run-done.png"
keys Return
sleep 1
shot_window "$main" "$shots/main-window.png"
check_board 1

echo "--- Program Several Ports (Device menu): COM2 and COM3"
xdotool windowactivate --sync "$main"
keys alt+d v
several=$(window '^Program Several Ports$' 20) || fail "Program Several Ports did not open"
# The first tick box, COM1, has the focus; COM2 and COM3 follow it.
keys Tab space Tab space alt+p
window '^(Select the COFF file|Open)' 20 >/dev/null || fail "the file dialog did not open"
sleep 1
type_text "$(windows_path "$example")"
keys Return
window '^Sector Operation & Password Control$' 60 >/dev/null ||
  fail "the sectors dialog did not open for several ports"
keys Return
run_over 2 120 && run_over 3 120 || fail "the boards on COM2 and COM3 did not finish"
sleep 1
shot_window "$several" "$shots/several-ports-dialog.png"
keys Escape
check_board 2
check_board 3
echo "Every board programmed from the window under Wine holds the file; pictures in $shots"
