#!/usr/bin/env bash
# The exe's icon, as Explorer, the Start menu and the taskbar read it from
# the exe: one icon group of the bean at every size Windows asks for, each
# image the picture the game's icon program draws at that size.
#   icon.sh EXE ICON_TOOL FONT SIZE...
set -euo pipefail
exe=$1 tool=$2 font=$3
shift 3
sizes=("$@")
if ! command -v wrestool >/dev/null; then
    # icoutils, of the windows group of tools/setup-debian.sh
    [ "${CI:-}" = true ] && { echo "FAILED: wrestool (icoutils) is not installed"; exit 1; }
    echo "skipped: wrestool (icoutils) is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The exe as the zip and the installer carry it: stripped.
x86_64-w64-mingw32-strip -o "$work/gourdfray.exe" "$exe"
groups=$(wrestool -l -t14 "$work/gourdfray.exe" | wc -l)
[ "$groups" = 1 ] || fail "icon groups in the exe: $groups (want 1)"
wrestool -x -t14 "$work/gourdfray.exe" >"$work/exe.ico"
[ -s "$work/exe.ico" ] || fail "the icon group could not be read back"

"$tool" --font "$font" "$work/drawn" "${sizes[@]}"
for i in "${!sizes[@]}"; do
    s=${sizes[$i]}
    convert "$work/exe.ico[$i]" "PNG32:$work/exe-$s.png" || fail "no image $i in the exe's icon"
    got=$(identify -format '%wx%h' "$work/exe-$s.png")
    [ "$got" = "${s}x$s" ] || fail "image $i of the exe's icon is $got, not ${s}x$s"
    differ=$(compare -metric AE "$work/exe-$s.png" "PNG32:$work/drawn/${s}x$s/apps/gourdfray.png" null: 2>&1) ||
        fail "the exe's ${s}x$s icon differs from the bean drawn at that size in $differ pixels"
done
echo "ok: the exe's icon holds the bean at ${sizes[*]} pixels"
