#!/usr/bin/env bash
# Installs what is missing, builds Kestrin and runs every test: the suites (soak included), the
# suites again under AddressSanitizer with UndefinedBehaviorSanitizer (built with clang, so that
# both compilers' warnings are checked), the threaded suites under ThreadSanitizer, a short
# fuzzing run of the COFF loader, the Debian package checked from its unpacked files, and the
# Windows build under Wine. Every build treats warnings as errors. Exits non-zero on the first
# failure.
#
# KESTRIN_TEST_STAGES picks stages (default: "suites asan tsan fuzz package windows").
# KESTRIN_SOAK_SEED picks the faults of the soak; it is fixed here so that a run can be
# repeated. Any other number picks other faults, for instance KESTRIN_SOAK_SEED=$RANDOM.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
export KESTRIN_SOAK_SEED=${KESTRIN_SOAK_SEED:-20261215}

stages=${KESTRIN_TEST_STAGES:-suites asan tsan fuzz package windows}
build=${KESTRIN_BUILD_DIR:-build}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
banner() { printf '\n=== %s ===\n' "$*"; }

# The main build is the Release build users and packagers get (-O3, where GCC warns most); the
# sanitizer builds are at -O1 with line tables only, and the fuzzing and Windows builds at -O2:
# compiling is most of a run's time on two cores.
configure() {  # folder, then extra options
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIN_WERROR=ON "$@" >/dev/null
}
sanitized=(-DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG")
quicker=(-DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG")

run_suites() {
  banner "Build and every suite"
  configure "$build"
  cmake --build "$build" --parallel "$jobs"
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 1200
}

run_asan() {
  banner "AddressSanitizer + UndefinedBehaviorSanitizer, built with clang: every suite but the soak"
  configure "$build-asan" -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_SANITIZE=address,undefined \
    "${sanitized[@]}"
  cmake --build "$build-asan" --parallel "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build-asan" --output-on-failure --parallel "$jobs" --timeout 1200 -LE soak
}

run_tsan() {
  banner "ThreadSanitizer: serial, programmer and end-to-end suites"
  configure "$build-tsan" -DKESTRIN_SANITIZE=thread "${sanitized[@]}" -DKESTRIN_BUILD_GUI=OFF \
    -DKESTRIN_BUILD_BENCH=OFF
  cmake --build "$build-tsan" --parallel "$jobs" --target serial_tests programmer_tests e2e_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build-tsan" --output-on-failure --parallel "$jobs" --timeout 1200 \
    -L threaded
}

run_fuzz() {
  banner "Fuzzing the COFF loader for 60 seconds"
  configure "$build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON -DKESTRIN_BUILD_GUI=OFF \
    -DKESTRIN_BUILD_BENCH=OFF "${quicker[@]}"
  cmake --build "$build-fuzz" --parallel "$jobs" --target coff_loader_fuzz coff_fuzz_seeds
  local corpus="$build-fuzz/corpus" seeds="$build-fuzz/seeds"
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds"
  "$build-fuzz/tests/coff/coff_fuzz_seeds" "$seeds"
  "$build-fuzz/tests/coff/coff_loader_fuzz" -max_total_time=60 -rss_limit_mb=2048 \
    -malloc_limit_mb=64 -timeout=10 -print_final_stats=1 "$corpus" "$seeds"
}

run_package() {
  banner "Debian package: built, unpacked, and a whole run from the unpacked files"
  configure "$build"
  cmake --build "$build" --parallel "$jobs"
  scripts/package-check.sh "$build"
}

# Cross-built with mingw-w64 into $build-windows, the window against Qt for Windows (built once
# into a cache outside the tree by scripts/qt-windows.sh, reused after). The suites run under
# Wine, each in a fresh prefix (scripts/wine-run.sh), the GUI suites on Qt's offscreen platform;
# kestrin-cli.exe programs kestrin-sim through COM5 (scripts/wine-e2e.sh); the zip is made,
# unpacked and its DLL imports checked; and kestrin.exe from the unpacked zip programs the board
# through the window under Wine on a virtual display, driven by keys (scripts/wine-gui-e2e.sh).
run_windows() {
  banner "Windows: Qt for Windows, cross build, suites and runs under Wine, the zip"
  local started=$SECONDS windows="$build-windows" qt
  configure "$build"
  cmake --build "$build" --parallel "$jobs" --target kestrin-sim
  scripts/qt-windows.sh | tee "$build/qt-windows.txt"
  qt=$(tail -n 1 "$build/qt-windows.txt")
  configure "$windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DKESTRIN_QT_WINDOWS_PREFIX="$qt" -DKESTRIN_BUILD_GUI=ON -DKESTRIN_BUILD_BENCH=OFF \
    -DKESTRIN_GTEST_SOURCE_DIR=/usr/src/googletest "${quicker[@]}"
  cmake --build "$windows" --parallel "$jobs"
  [ -f "$windows/ui/kestrin.exe" ] || { echo "kestrin.exe was not built" >&2; return 1; }
  echo "built in $((SECONDS - started)) s"
  ctest --test-dir "$windows" --output-on-failure --parallel "$jobs" --timeout 600
  scripts/wine-e2e.sh "$windows" "$build"
  (cd "$windows" && rm -f kestrin-*.zip && cpack -G ZIP >/dev/null)
  local zip unpacked="$windows/unpacked"
  zip=$(realpath "$windows"/kestrin-*.zip)
  echo "Zip: $zip, $(stat -c %s "$zip") bytes"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  (cd "$unpacked" && find . -type f | sort)
  scripts/pe-imports.sh "$unpacked"/*
  scripts/wine-gui-e2e.sh "$(ls -d "$unpacked"/*)" "$build" "$windows/screenshots"
  echo "windows stage: $((SECONDS - started)) s"
}

passed=0
timings=""
for stage in $stages; do
  start=$SECONDS
  "run_$stage"
  passed=$((passed + 1))
  timings+=" $stage $((SECONDS - start)) s,"
done
banner "All stages passed:${timings%,}"
echo "stages: $passed passed, 0 failed"
