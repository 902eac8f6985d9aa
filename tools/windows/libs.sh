#!/usr/bin/env bash
# tools/windows/libs.sh BUILD_DIR CACHE_DIR
#
# SDL2, libpng and zlib for the Windows build (and GoogleTest for its tests), from Debian's own source
# packages, cross-built static with the mingw-w64 compilers. The sources
# come through an apt configuration of their own inside BUILD_DIR (its own
# sources list with a deb-src line, its own state and cache), so the
# machine's apt sources are never touched. What is built goes to
# CACHE_DIR/<versions>/ and is reused by every later build of the same
# source versions; the last line printed is that folder.
set -euo pipefail
build=$(realpath -m "$1")
cache=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake
mirror=${GOURDFRAY_DEBIAN_MIRROR:-http://deb.debian.org/debian}
jobs=${JOBS:-4}

apt=$build/apt
mkdir -p "$apt/etc/preferences.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
  >"$apt/etc/sources.list"
aptOptions=(
  -o "Dir::Etc::SourceList=$apt/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d"
  -o "Dir::State=$apt/state"
  -o "Dir::State::status=$apt/state/status"
  -o "Dir::Cache=$apt/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)
mkdir -p "$apt/etc/sources.list.d"
touch "$apt/state/status"
# A day-old list is good enough: the versions change only with a point release.
if [ -z "$(find "$apt/state/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null)" ]; then
  apt-get "${aptOptions[@]}" -qq update
fi

packages=(libsdl2 libpng1.6 zlib googletest)
key=
for p in "${packages[@]}"; do
  v=$(apt-cache "${aptOptions[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -V | tail -1)
  [ -n "$v" ] || { echo "libs.sh: no source package $p at $mirror" >&2; exit 1; }
  key+="${p}_${v//:/%}-"
done
compiler=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)
# And this script's own recipe: a change to it builds them anew.
recipe=$(sha256sum "$0" | cut -c1-8)
key+="gcc$compiler-$recipe"
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

src=$build/sources
rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix"
(cd "$src" && apt-get "${aptOptions[@]}" -qq source "${packages[@]}" >fetch.log 2>&1) ||
  { cat "$src/fetch.log" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}
log=$build/libs-build.log
: >"$log"
dir() { find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1; }
cmakeBuild() { # name sourcedir options...
  local name=$1 from=$2
  shift 2
  echo "Building $name for Windows ..."
  cmake -S "$from" -B "$build/lib-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_C_FLAGS="$pathless" -DCMAKE_CXX_FLAGS="$pathless" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DGOURDFRAY_WINDOWS_LIBS="$prefix" "$@" >>"$log" 2>&1 &&
    cmake --build "$build/lib-$name" -j "$jobs" >>"$log" 2>&1 &&
    cmake --install "$build/lib-$name" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
}

# The sources' folder is not written into the libraries (SDL's assertions
# name their files): the same bytes from any build folder.
pathless="-ffile-prefix-map=$src=."
echo "Building zlib for Windows ..."
z=$(dir zlib)
# Debian's zlib source has no win32/ folder; its library is these files.
(cd "$z" && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
  inflate inftrees trees uncompr zutil; do
  x86_64-w64-mingw32-gcc-posix -O2 $pathless -c "$c.c" -o "$c.o" || exit 1
done && x86_64-w64-mingw32-ar rcD libz.a adler32.o compress.o crc32.o deflate.o gzclose.o gzlib.o \
  gzread.o gzwrite.o infback.o inffast.o inflate.o inftrees.o trees.o uncompr.o zutil.o) >>"$log" 2>&1 ||
  { tail -40 "$log" >&2; exit 1; }
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/licences"
cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"
cp "$z/libz.a" "$prefix/lib/"
cp "$z/debian/copyright" "$prefix/licences/zlib.txt"

p=$(dir libpng1.6)
cmakeBuild libpng "$p" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cp "$p/LICENSE" "$prefix/licences/libpng.txt"

s=$(dir libsdl2)
cmakeBuild sdl2 "$s" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_STATIC_PIC=OFF
cp "$s/LICENSE.txt" "$prefix/licences/SDL2.txt"

g=$(dir googletest)
cmakeBuild googletest "$g" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

printf '%s\n' "$key" >"$prefix/.complete"
echo "$prefix"
