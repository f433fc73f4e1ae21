#!/usr/bin/env bash
# Builds Qt for Windows once: Debian's own qtbase source (the same version as the host's Qt, whose
# moc, rcc and uic serve as the host tools), cross-compiled with Debian's mingw-w64 into a cache
# outside the tree, keyed by the version and the options below, and reused when it is there:
#   scripts/qt-windows.sh            prints the cache's folder (the install prefix) last
# KESTRIN_QT_CACHE picks the cache's root (default /var/cache/kestrin; ~/.cache/kestrin when
# that cannot be written). The source is fetched with apt through a source list and state folder
# of the cache's own; the machine's apt sources are never touched. The build runs niced, its
# output in <cache>/qt6-windows-<version>-<key>.log; a failed build leaves no prefix behind.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

qt_version=6.4.2
debian_version=6.4.2+dfsg-10
triple=x86_64-w64-mingw32
host_qt=/usr
host_qt_cmake=/usr/lib/x86_64-linux-gnu/cmake

# Only what Kestrin's window and its test suites use: Core, Gui, Widgets, Test, the windows and
# offscreen platform plugins and the windowsvista style. Debian's source leaves out the bundled
# Wacom tablet header, hence no tablet events; 6.4's windows plugin needs OpenGL, and desktop
# OpenGL is the one Windows ships. The third-party libraries are the bundled ones, since the
# mingw-w64 zlib would otherwise be picked and shipped.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_tabletevent=OFF
  -DINPUT_opengl=desktop -DFEATURE_opengl_desktop=ON -DFEATURE_opengl_dynamic=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_zstd=OFF -DINPUT_openssl=no
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_precompile_header=ON
)

# The toolchain Qt is built with. "-static" links the C++ runtime, libgcc and winpthreads into
# each Qt DLL, so only DLLs that Windows ships are needed beside them.
toolchain() {
  cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
EOF
}

compiler_version=$(${triple}-g++-posix -dumpfullversion)
key=$( (echo "$debian_version" "$compiler_version"; printf '%s\n' "${options[@]}"; toolchain) |
  sha256sum | cut -c1-12)

root=${KESTRIN_QT_CACHE:-/var/cache/kestrin}
if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
  root=${XDG_CACHE_HOME:-$HOME/.cache}/kestrin
  mkdir -p "$root"
fi
name=qt6-windows-$qt_version-$key
prefix=$root/$name
# One build at a time: a second caller waits for the first and then reuses what it built.
exec 9>"$root/$name.lock"
if ! flock -n 9; then
  echo "Qt $qt_version for Windows is being built by another process ($root/$name.log); waiting."
  flock 9
fi
if [ -f "$prefix/.complete" ]; then
  echo "Qt $qt_version for Windows: reusing $prefix"
  echo "$prefix"
  exit 0
fi

log=$root/$name.log
src=$root/src
build=$root/build-$name
: >"$log"
echo "Qt $qt_version for Windows is not in the cache; building it (about 40 minutes on two cores)."
echo "Progress: $log"

stamp() { date +%s; }
elapsed() { echo "$(($(stamp) - $1)) s"; }
fail() {
  echo "Qt for Windows: $1 failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  rm -rf "$prefix"
  exit 1
}

# The source, fetched with apt through a list and state of the cache's own.
fetch() {
  local apt_root=$src/apt
  mkdir -p "$apt_root/etc" "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$apt_root/etc/sources.list"
  local apt=(apt-get -o "Dir::Etc::sourcelist=$apt_root/etc/sources.list"
    -o "Dir::Etc::sourceparts=-" -o "Dir::State=$apt_root/state" -o "Dir::Cache=$apt_root/cache")
  "${apt[@]}" update
  (cd "$src" && "${apt[@]}" source --download-only "qt6-base=$debian_version")
  rm -rf "$src/qt6-base-$qt_version.partial"
  dpkg-source -x "$src/qt6-base_$debian_version.dsc" "$src/qt6-base-$qt_version.partial"
  mv "$src/qt6-base-$qt_version.partial" "$src/qt6-base-$qt_version"
}

start=$(stamp)
if [ ! -d "$src/qt6-base-$qt_version" ]; then
  mkdir -p "$src"
  fetch >>"$log" 2>&1 || fail "fetching the source"
fi
# 6.4.2's Windows platform plugin asks for the DirectWrite font database wherever DirectWrite 3
# is there, but Gui builds that database only with Direct2D, which is left out here: the plugin
# then fails to link. The plugin keeps its default GDI font database.
integration=$src/qt6-base-$qt_version/src/plugins/platforms/windows/qwindowsintegration.cpp
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$integration" || fail "mending the platform plugin"
echo "source: $(elapsed "$start")"

step=$(stamp)
mkdir -p "$build"
toolchain >"$build/toolchain.cmake"
nice -n 10 cmake -S "$src/qt6-base-$qt_version" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH="$host_qt" -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake" \
  "${options[@]}" >>"$log" 2>&1 || fail "configuring"
echo "configure: $(elapsed "$step")"

step=$(stamp)
nice -n 10 cmake --build "$build" --parallel "${KESTRIN_QT_JOBS:-$(nproc)}" >>"$log" 2>&1 ||
  fail "building"
echo "build: $(elapsed "$step")"

step=$(stamp)
cmake --install "$build" >>"$log" 2>&1 || fail "installing"
# Release DLLs still carry their symbol tables, a third of their size.
find "$prefix" -name '*.dll' -exec ${triple}-strip --strip-unneeded {} + >>"$log" 2>&1 ||
  fail "stripping"
touch "$prefix/.complete"
rm -rf "$build"
echo "install: $(elapsed "$step")"
echo "Qt $qt_version for Windows built in $(elapsed "$start")"
echo "$prefix"
