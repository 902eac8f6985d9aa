#!/usr/bin/env bash
# tools/windows/build.sh: make windows. SDL2, libpng and zlib from Debian's
# sources (built once per source version, in GOURDFRAY_WINDOWS_CACHE,
# default ~/.cache/gourdfray/windows-libs), the static gourdfray.exe in
# build-windows/game/ (its icon drawn by GOURDFRAY_ICON_TOOL, the native
# gourdfray_icons, when given), then the zip and the installer here.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-4}
cache=${GOURDFRAY_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gourdfray/windows-libs}
mkdir -p build-windows
libs=$(JOBS=$jobs tools/windows/libs.sh build-windows "$cache" | tail -1)
echo "Libraries for Windows: $libs"
echo "Configuring build-windows/game/ ..."
cmake -S . -B build-windows/game -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DGOURDFRAY_WINDOWS_LIBS="$libs" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DGOURDFRAY_ICON_TOOL="${GOURDFRAY_ICON_TOOL:-}" \
  >build-windows/game-configure.log 2>&1 || { cat build-windows/game-configure.log; exit 1; }
cmake --build build-windows/game -j "$jobs" 2>&1 |
  { grep -v -E '^(Consolidate compiler generated dependencies|Scanning dependencies) of target' || true; }
version=$(sed -n 's/^project(gourdfray VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tools/windows/package.sh build-windows/game/gourdfray.exe "$libs" "$version" . build-windows/stage
