#!/usr/bin/env bash
# tools/setup-debian.sh GROUP...
#
# Makes sure what a build needs is there, group by group:
#   play  build and play the game
#   test  play, and everything the tests use (the page's included)
#   fuzz  play, and clang with libFuzzer and the sanitizers
#   web   play, and emscripten, node, chromium and firefox-esr
#   deb   play, and what builds and checks the Debian package
#   chroot  what tools/check-deb-in-chroot.sh needs
#   windows  the cross compilers, wine, nsis and zip for make windows
#
# A package counts as there when dpkg says it is installed or when what it
# provides is found (a command on the PATH, a pkg-config module, a file), so
# systems without dpkg-query or apt-get go ahead when the libraries are
# there. What is missing is installed when run as root on Debian; otherwise
# one message says what is missing and how to get it.
set -euo pipefail

# package | what it provides (cmd:NAME, pc:MODULE, file:GLOB) | in words
catalogue='
cmake|cmd:cmake|CMake
g++|cmd:g++|a C++20 compiler
make|cmd:make|make
pkg-config|cmd:pkg-config|pkg-config
libsdl2-dev|pc:sdl2|the SDL2 library and headers
libpng-dev|pc:libpng|the PNG library and headers
zlib1g-dev|pc:zlib|the zlib library and headers
console-data|file:/usr/share/consolefonts/*|the PC console fonts
libgtest-dev|pc:gtest|GoogleTest
libbenchmark-dev|pc:benchmark|Google Benchmark
libvterm-dev|pc:vterm|libvterm
tmux|cmd:tmux|tmux
xvfb|cmd:Xvfb|Xvfb
xdotool|cmd:xdotool|xdotool
x11-apps|cmd:xwd|xwd
x11-utils|cmd:xprop|xprop
libx11-dev|pc:x11|the X11 client library and headers
libxfixes-dev|pc:xfixes|the X fixes extension library and headers (the window tests ask it what the pointer shows)
openbox|cmd:openbox|the Openbox window manager
imagemagick|cmd:convert|ImageMagick
sox|cmd:sox|SoX
desktop-file-utils|cmd:desktop-file-validate|desktop-file-validate
appstream|cmd:appstreamcli|appstreamcli
groff-base|cmd:groff|groff
lintian|cmd:lintian|lintian
dpkg-dev|cmd:dpkg-buildpackage|dpkg-buildpackage
debhelper|cmd:dh|debhelper
git|cmd:git|git
debootstrap|cmd:debootstrap|debootstrap
fakeroot|cmd:fakeroot|fakeroot
file|cmd:file|file
clang|cmd:clang|clang
libclang-rt-14-dev|file:/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-*.a|the clang sanitizer runtimes
libfuzzer-14-dev|file:/usr/lib/llvm-14/lib/libFuzzer.a|libFuzzer
emscripten|cmd:emcc|emscripten
node-acorn|cmd:acorn|acorn
nodejs|cmd:node|Node.js
npm|cmd:npm|npm
chromium|cmd:chromium|Chromium
firefox-esr|cmd:firefox-esr|Firefox ESR
python3|cmd:python3|Python 3
libavformat-dev|pc:libavformat|the FFmpeg container library and headers
libavcodec-dev|pc:libavcodec|the FFmpeg codec library and headers
libavutil-dev|pc:libavutil|the FFmpeg utility library and headers
ffmpeg|cmd:ffprobe|ffmpeg and ffprobe
g++-mingw-w64-x86-64-posix|cmd:x86_64-w64-mingw32-g++-posix|the mingw-w64 C++ cross compiler (posix threads)
gcc-mingw-w64-x86-64-posix|cmd:x86_64-w64-mingw32-gcc-posix|the mingw-w64 C cross compiler (posix threads)
wine|cmd:wine|Wine
wine64|file:/usr/lib/wine/wine64|the 64-bit Wine loader
nsis|cmd:makensis|NSIS
icoutils|cmd:wrestool|icoutils (the Windows tests read the icon of the exe back)
zip|cmd:zip|zip
'

play='cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev zlib1g-dev console-data'
# The page: emscripten and the browsers its test runs it in.
web='emscripten node-acorn nodejs npm chromium firefox-esr python3'
declare -A groups=(
  [play]="$play"
  [test]="$play libgtest-dev libbenchmark-dev libvterm-dev libxfixes-dev tmux xvfb xdotool x11-apps x11-utils openbox imagemagick sox desktop-file-utils appstream groff-base lintian dpkg-dev fakeroot file $web libavformat-dev libavcodec-dev libavutil-dev ffmpeg"
  [fuzz]="$play clang libclang-rt-14-dev libfuzzer-14-dev"
  [web]="$play $web"
  [deb]="$play debhelper dpkg-dev fakeroot lintian file git libavformat-dev libavcodec-dev libavutil-dev libgtest-dev libvterm-dev tmux sox ffmpeg desktop-file-utils appstream groff-base"
  [chroot]="debootstrap tmux"
  [windows]="$play dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 nsis zip icoutils imagemagick"
)
# The plain commands of each group, for systems this script does not serve.
declare -A commands=(
  [play]='cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && cmake --build build && ./build/gourdfray'
  [test]='cmake -S . -B build-test && cmake --build build-test && ctest --test-dir build-test'
  [fuzz]='CXX=clang++ cmake -S . -B build-fuzz (with the fuzzing options the README names)'
  [web]='emcmake cmake -S . -B build-web (see the README)'
  [deb]='dpkg-buildpackage -us -uc -b (needs the Build-Depends of debian/control)'
  [chroot]='tools/check-deb-in-chroot.sh needs root, debootstrap and tmux'
  [windows]='make windows needs the mingw-w64 cross compilers (posix threads), wine, nsis, zip and apt-get source'
)

usage() {
  echo "usage: tools/setup-debian.sh GROUP... (groups: play test fuzz web deb chroot windows)" >&2
  exit 2
}

[ $# -gt 0 ] || usage
wanted=()
for g in "$@"; do
  [ -n "${groups[$g]+x}" ] || usage
  for p in ${groups[$g]}; do
    [[ " ${wanted[*]} " == *" $p "* ]] || wanted+=("$p")
  done
done

entry() { printf '%s\n' "$catalogue" | grep -m1 "^$1|"; }

provided() {
  local probe=$1
  case $probe in
    cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 ;;
    pc:*) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "${probe#pc:}" ;;
    file:*) compgen -G "${probe#file:}" >/dev/null ;;
    *) return 1 ;;
  esac
}

installed() {
  command -v dpkg-query >/dev/null 2>&1 &&
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
words=()
for p in "${wanted[@]}"; do
  IFS='|' read -r _ probe what <<<"$(entry "$p")"
  if ! installed "$p" && ! provided "$probe"; then
    missing+=("$p")
    words+=("$what ($p)")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  exit 0
fi

{
  echo "gourdfray: missing for $*: $(IFS=,; echo "${words[*]}" | sed 's/,/, /g')"
  if command -v apt-get >/dev/null 2>&1; then
    echo "  Install them with:  sudo apt-get install ${missing[*]}"
    echo "  then run make again."
  else
    echo "  Install them with your system's own tools (the Debian package names are in brackets),"
    echo "  then build with plain CMake:"
    for g in "$@"; do echo "    ${commands[$g]}"; done
  fi
} >&2
exit 1
