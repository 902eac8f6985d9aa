#!/usr/bin/env bash
# tests/windows/installer.sh SETUP NATIVE SOURCE_DIR WINE_RUN TEMPLATE
#
# The installer under wine, in a prefix whose Z: drive (wine's way to the
# Linux files) is taken away first: the silent install puts the game, its
# font, the uninstaller, the Start-menu entry and the entry in the list of
# programs in place; the installed exe plays a script headless with its own
# font, and its pictures are the native build's; the silent uninstall
# leaves no file of the game and no entry behind.
set -uo pipefail
if [ "${1:-}" != --inside ]; then
  setup=$(realpath "$1") native=$(realpath "$2") source=$(realpath "$3") wineRun=$(realpath "$4")
  template=$(realpath -m "$5")
  font=${GOURDFRAY_TEST_FONT:-/usr/share/consolefonts/default8x16.psf.gz}
  [ -f "$font" ] || { echo "no PC font at $font"; exit 77; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && mkdir native && cd native &&
    "$native" --headless --keys "$source/examples/showcase.keys" --dump dump --png png --font "$font")
  exec "$wineRun" "$template" --script "$0" --inside "$setup" "$source" "$work"
fi
setup=$2 source=$3 work=$4
c=$WINEPREFIX/drive_c
failed=0
check() { # what, test...
  local what=$1
  shift
  if "$@"; then echo "$what"; else echo "NOT: $what"; failed=1; fi
}

rm -f "$WINEPREFIX/dosdevices/z:"
mkdir -p "$c/t"
cp "$setup" "$c/t/setup.exe"
cp "$source/examples/showcase.keys" "$c/t/"
check "no Z: drive" test ! -e "$WINEPREFIX/dosdevices/z:"

(cd "$c/t" && wine 'C:\t\setup.exe' /S)
wineserver -w
dir="$c/Program Files/Gourdfray"
for f in gourdfray.exe pc-8x16.psf README.md LICENSE.txt uninstall.exe licences/SDL2.txt licences/libpng.txt \
  licences/zlib.txt licences/font.txt examples/showcase.keys; do
  check "installed: $f" test -f "$dir/$f"
done
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Gourdfray.lnk"
check "the Start-menu entry" test -f "$menu"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Gourdfray'
check "the entry in the list of programs" bash -c "wine reg query '$key' /v UninstallString 2>/dev/null | grep -q uninstall.exe"

(cd "$c/t" && wine 'C:\Program Files\Gourdfray\gourdfray.exe' --headless --keys 'C:\t\showcase.keys' \
  --dump 'C:\t\dump' --png 'C:\t\png' 2>"$work/installed.err")
check "the installed game played with its own font: the native build's dump and pictures" \
  bash -c "cmp '$work/native/dump' '$c/t/dump' && diff -r '$work/native/png' '$c/t/png'"
[ -s "$work/installed.err" ] && cat "$work/installed.err"

(cd "$c/t" && wine 'C:\Program Files\Gourdfray\uninstall.exe' /S)
wineserver -w
check "uninstalled: no folder of the game left" test ! -e "$dir"
check "uninstalled: no Start-menu entry" test ! -e "$menu"
check "uninstalled: no entry in the list of programs" bash -c "! wine reg query '$key' >/dev/null 2>&1"
left=$(find "$c" -iname '*gourdfray*' ! -path "$c/t/*" 2>/dev/null)
check "uninstalled: no file of the game anywhere on C:" test -z "$left"
[ -n "$left" ] && echo "$left"
exit $failed
