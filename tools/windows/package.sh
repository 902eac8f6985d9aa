#!/usr/bin/env bash
# tools/windows/package.sh EXE LIBS VERSION OUTDIR WORKDIR
#
# gourdfray-VERSION-win64.zip and gourdfray-VERSION-win64-setup.exe in
# OUTDIR from the built EXE: the exe stripped, the PC's font (Debian's
# console-data, gunzipped), the README, the licences (the game's, those of
# SDL2, libpng and zlib from LIBS/licences, the font's) and the example key
# scripts, staged in WORKDIR. Every file gets the time of SOURCE_DATE_EPOCH and the zip lists
# them in one order, so one commit gives the same zip.
set -euo pipefail
exe=$1 libs=$2 version=$3 out=$(realpath -m "$4") work=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
font=${GOURDFRAY_ICON_FONT:-/usr/share/consolefonts/default8x16.psf.gz}
[ -f "$font" ] || { echo "package.sh: no PC font at $font (Debian's console-data)" >&2; exit 1; }
# strip, too, stamps the exe with this time rather than the present one.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 0)}
epoch=$SOURCE_DATE_EPOCH

name=gourdfray-$version-win64
stage=$work/$name
rm -rf "$stage"
mkdir -p "$stage/licences" "$stage/examples"
x86_64-w64-mingw32-strip -o "$stage/gourdfray.exe" "$exe"
gzip -dc "$font" >"$stage/pc-8x16.psf"
cp "$top/README.md" "$stage/README.md"
cp "$top/LICENSE" "$stage/LICENSE.txt"
cp "$libs"/licences/*.txt "$stage/licences/"
{
  cat /usr/share/doc/console-data/copyright
  echo
  cat /usr/share/common-licenses/GPL-2
} >"$stage/licences/font.txt"
cp "$top"/examples/*.keys "$top/examples/README.md" "$stage/examples/"
find "$stage" -exec touch -h -d "@$epoch" {} +

rm -f "$out/$name.zip"
(cd "$stage/.." && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -X -q -9 -D "$out/$name.zip" -@)
echo "Made $out/$name.zip"

rm -f "$out/$name-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" \
  "$here/installer.nsi" >"$work/makensis.log" 2>&1 ||
  { cat "$work/makensis.log" >&2; exit 1; }
echo "Made $out/$name-setup.exe"
