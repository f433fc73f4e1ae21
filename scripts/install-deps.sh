#!/usr/bin/env bash
# Installs what building and testing Kestrin needs, from Debian's packages: one line per step,
# the package manager's own output kept in <build>/install-deps.log. Quick and silent when all
# is there already: it asks apt only for what is missing. Not root: uses sudo when there is one.
#   scripts/install-deps.sh [demo|test]
# "demo" (the default) is what building Kestrin and its demo need; "test" adds what the test
# command's other stages need: clang and LLVM, a virtual X display, and the Windows tools.
set -euo pipefail
cd "$(dirname "$0")/.."

set=${1:-demo}
# Step name, then its packages; installed in this order.
steps=(
  "build tools|cmake ninja-build g++ pkg-config dpkg-dev file"
  "libraries (JSON, options, crypto)|nlohmann-json3-dev libcli11-dev libssl-dev"
  "Qt 6 and X11|qt6-base-dev libgl-dev libx11-dev"
  "test and benchmark libraries|libgtest-dev libgmock-dev libbenchmark-dev"
)
case $set in
  demo) ;;
  test)
    steps+=(
      "clang and LLVM (sanitizers, fuzzing, formatting)|clang libclang-rt-14-dev llvm clang-format"
      "a virtual X display for the screenshots|xvfb openbox"
      # The window's Qt for Windows is built from Debian's qt6-base source (scripts/qt-windows.sh);
      # the run under Wine is driven by keys and photographed (xdotool, xwd, netpbm); the window
      # draws in DejaVu Sans where Wine has none of the system's faces.
      "the Windows cross build and Wine|g++-mingw-w64-x86-64-posix wine64 groff-base bsdextrautils"
      "the Windows window's build and its run under Wine|qt6-base-dev-tools xdotool x11-apps netpbm fonts-wine"
    )
    ;;
  *)
    echo "usage: scripts/install-deps.sh [demo|test]" >&2
    exit 2
    ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing_of() {  # the packages of a step that are not installed
  local p
  for p in $1; do installed "$p" || printf '%s ' "$p"; done
}

all_missing=""
for step in "${steps[@]}"; do all_missing+=$(missing_of "${step#*|}"); done
[ -n "$all_missing" ] || exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo=(sudo)
  elif command -v sudo >/dev/null; then
    echo "Kestrin needs these Debian packages: ${all_missing% }"
    echo "sudo may ask for your password to install them."
    sudo -v || { echo "Could not get root rights with sudo." >&2; exit 1; }
    sudo=(sudo)
  else
    echo "Kestrin needs these Debian packages; install them as root with:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${all_missing% }" >&2
    exit 1
  fi
fi

build=${KESTRIN_BUILD_DIR:-build}
mkdir -p "$build"
log=$(realpath "$build/install-deps.log")
: >"$log"

# Runs a quiet step: "what... done", or the log's tail and a non-zero exit.
run_step() {  # description, then the command
  local what=$1
  shift
  printf '%s... ' "$what"
  {
    echo "### $what"
    echo "### $*"
  } >>"$log"
  if "$@" >>"$log" 2>&1 </dev/null; then
    echo "done"
  else
    echo failed
    echo "The package manager's output is in $log; its last lines:" >&2
    tail -n 15 "$log" >&2
    exit 1
  fi
}

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
run_step "Updating the package lists" "${apt[@]}" update
for step in "${steps[@]}"; do
  missing=$(missing_of "${step#*|}")
  [ -n "$missing" ] || continue
  # shellcheck disable=SC2086 # one word per package
  run_step "Installing ${step%%|*} (${missing% })" \
    "${apt[@]}" install -y --no-install-recommends $missing
done
