#!/usr/bin/env bash
# tools/windows/test.sh NATIVE: the Windows build's tests (make test runs
# them when the windows group is installed). The libraries as make windows
# builds them (cached), the game and its tests cross-built in
# build-windows/test/, its zip and installer in build-windows/test-package/,
# then ctest there: the tests under wine, each in a prefix of its own, and
# the comparisons with the NATIVE build's gourdfray.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$(realpath "$1")
jobs=${JOBS:-4}
cache=${GOURDFRAY_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gourdfray/windows-libs}
mkdir -p build-windows
libs=$(JOBS=$jobs tools/windows/libs.sh build-windows "$cache" | tail -1)
version=$(sed -n 's/^project(gourdfray VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=$PWD/build-windows/test-package/gourdfray-$version-win64-setup.exe
# The exe's icon is drawn by the native build's icon program, when it has one.
icons=$(dirname "$native")/gourdfray_icons
[ -x "$icons" ] || icons=
echo "Configuring build-windows/test/ ..."
cmake -S . -B build-windows/test -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DGOURDFRAY_WINDOWS_LIBS="$libs" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DGOURDFRAY_NATIVE_BINARY="$native" -DGOURDFRAY_WINDOWS_SETUP="$setup" \
  -DGOURDFRAY_ICON_TOOL="$icons" \
  >build-windows/test-configure.log 2>&1 || { cat build-windows/test-configure.log; exit 1; }
cmake --build build-windows/test -j "$jobs" 2>&1 |
  { grep -v -E '^(Consolidate compiler generated dependencies|Scanning dependencies) of target' || true; }
mkdir -p build-windows/test-package
tools/windows/package.sh build-windows/test/gourdfray.exe "$libs" "$version" build-windows/test-package \
  build-windows/test-package/stage >/dev/null
ctest --test-dir build-windows/test --output-on-failure -j "$jobs"
