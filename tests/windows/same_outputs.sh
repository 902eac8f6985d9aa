#!/usr/bin/env bash
# tests/windows/same_outputs.sh NATIVE EXE SOURCE_DIR WINE_RUN TEMPLATE
#
# Plays every example script and a few recordings (a start just before
# midnight, keys at their moments, shown clock readings, a keyboard Break, an
# ending from outside) with the native build and with the Windows build
# under wine, and compares what each wrote byte for byte: the dump, the WAV,
# the PNG pictures, the sound log, the recording signed anew, what went to
# standard error and the exit status; then the dump on standard output, a
# dump whose name is not ASCII, a file named twice (by a hard link), and
# --video without FFmpeg's DLLs.
set -uo pipefail
native=$(realpath "$1") exe=$(realpath "$2") source=$(realpath "$3") wineRun=$(realpath "$4") template=$(realpath -m "$5")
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

# Standard input and output, which Windows opens in text mode unless told.
"$native" --headless --keys - <"$source/examples/whole-fight.keys" >"$work/stdout-native" 2>/dev/null
"$wineRun" "$template" "$exe" --headless --keys - <"$source/examples/whole-fight.keys" >"$work/stdout-wine" 2>/dev/null
if cmp -s "$work/stdout-native" "$work/stdout-wine"; then
  echo "the dump on standard output, the keys on standard input: the same"
else
  echo "the dump on standard output: DIFFERENT"
  failed=1
fi

# A file name outside ASCII, as typed.
mkdir "$work/named"
(cd "$work/named" && "$wineRun" "$template" "$exe" --headless --keys "$source/examples/quit.keys" --dump 豆.dump)
if [ -f "$work/named/豆.dump" ] && cmp -s "$work/named/豆.dump" "$work/quit-native/dump"; then
  echo "--dump 豆.dump: that file, the same dump"
else
  echo "--dump 豆.dump: not that file: $(ls "$work/named")"
  failed=1
fi

# One file named twice is refused by both (and the runs above, whose five
# outputs are files of their own, were not: Windows' stat gives every file
# the same inode).
mkdir "$work/clash-native" "$work/clash-wine"
(cd "$work/clash-native" && cp "$source/examples/quit.keys" k && ln k same &&
  "$native" --headless --keys k --dump out --wav same 2>stderr; echo $? >status)
(cd "$work/clash-wine" && cp "$source/examples/quit.keys" k && ln k same &&
  "$wineRun" "$template" "$exe" --headless --keys k --dump out --wav same 2>stderr; echo $? >status)
if diff -r "$work/clash-native" "$work/clash-wine" >/dev/null && [ "$(cat "$work/clash-wine/status")" = 2 ] &&
  grep -q 'same file' "$work/clash-wine/stderr"; then
  echo "a key script and the WAV that are one file (a hard link): refused by both, in the same words"
else
  echo "a file named twice: native said '$(cat "$work/clash-native/stderr")', wine '$(cat "$work/clash-wine/stderr")'"
  failed=1
fi

# --video without FFmpeg's DLLs: one line that says what it needs, status 2.
mkdir "$work/video"
(cd "$work/video" && "$wineRun" "$template" "$exe" --headless --keys "$source/examples/quit.keys" --dump NUL \
  --video clip.mp4 2>stderr; echo $? >status)
if [ "$(cat "$work/video/status")" = 2 ] && [ "$(wc -l <"$work/video/stderr")" = 1 ] &&
  grep -q "needs FFmpeg's libraries: avutil-[0-9]*.dll" "$work/video/stderr" && [ ! -e "$work/video/clip.mp4" ]; then
  echo "--video without FFmpeg's DLLs: $(cat "$work/video/stderr")"
else
  echo "--video without FFmpeg's DLLs: status $(cat "$work/video/status"), said: $(cat "$work/video/stderr")"
  failed=1
fi
exit $failed
