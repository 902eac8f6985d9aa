#!/usr/bin/env bash
# tests/windows/same_outputs.sh NATIVE EXE SOURCE_DIR WINE_RUN TEMPLATE
#
# Plays every example script and a few recordings (a start just before
# midnight, keys at their moments, shown clock readings, a keyboard Break, an
# ending from outside) with the native build and with the Windows build
# under wine, and compares what each wrote byte for byte: the dump, the WAV,
# the PNG pictures, the sound log, the recording signed anew, what went to
# standard error and the exit status.
set -uo pipefail
native=$1 exe=$2 source=$3 wineRun=$4 template=$5
font=${GOURDFRAY_TEST_FONT:-/usr/share/consolefonts/default8x16.psf.gz}
[ -f "$font" ] || { echo "no PC font at $font"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/cases"
for k in "$source"/examples/*.keys; do cp "$k" "$work/cases/"; done
fight=$(cat "$source/examples/whole-fight.keys")
# name | recording (printf format)
while IFS='|' read -r name text; do
  [ -n "$name" ] && printf "$text" >"$work/cases/$name.keys"
done <<EOF2
midnight|{Start 23:59:59.90}{At 1.5}Bob\n{At 4}BLUE\n{At 6}\n{At 7}quit\n
shown|{Start 08:30:00.00}{Shown 2.25}Vixor\n{At 3}RED\n{Shown 61}quit\n
break|{Start 12:00:00.00}Bob\n{At 2}{KeyboardBreak}
ended|{Start 17:45:10.33}Bob\nBLUE\n{At 9}\n{Ended 0 400 12}
EOF2
printf '{Start 03:14:15.92}%s\n' "$fight" >"$work/cases/fight-at-three.keys"

failed=0
for script in "$work"/cases/*.keys; do
  name=$(basename "$script" .keys)
  for side in native wine; do
    out=$work/$name-$side
    mkdir -p "$out"
    args=(--headless --keys "$script" --dump dump --wav wav --png png --sound-log log --record record --font "$font")
    if [ $side = native ]; then
      (cd "$out" && "$native" "${args[@]}" 2>stderr; echo $? >status)
    else
      (cd "$out" && "$wineRun" "$template" "$exe" "${args[@]}" 2>stderr; echo $? >status)
    fi
  done
  if diff -r "$work/$name-native" "$work/$name-wine" >"$work/$name.diff"; then
    echo "$name: the same ($(ls "$work/$name-native/png" 2>/dev/null | wc -l) pictures, status $(cat "$work/$name-native/status"))"
  else
    echo "$name: DIFFERENT"
    head -20 "$work/$name.diff"
    failed=1
  fi
done
exit $failed
