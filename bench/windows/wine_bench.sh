#!/usr/bin/env bash
# bench/windows/wine_bench.sh NATIVE EXE [RUNS]
#
# The Windows build under wine against the native build, each run in turn
# with the other, medians printed:
# - a whole fight headless (examples/whole-fight.keys, with its WAV and
#   pictures), under a wineserver kept warm in a prefix of its own;
# - the window's first frame: from the start of the program to the first
#   screenshot of its window (xwd) that is not all black, on an Xvfb of its
#   own (SDL's dummy audio driver).
set -euo pipefail
native=$(realpath "$1") exe=$(realpath "$2") runs=${3:-11}
top=$(cd "$(dirname "$0")/../.." && pwd)
font=/usr/share/consolefonts/default8x16.psf.gz
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= SDL_AUDIODRIVER=dummy
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p  # stays until killed: every run below finds it warm
now() { date +%s.%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

fight=(--headless --keys "$top/examples/whole-fight.keys" --dump out.dump --wav out.wav --png png --font "$font")
mkdir -p "$work/n" "$work/w"
for _ in $(seq "$runs"); do
  t0=$(now); (cd "$work/n" && "$native" "${fight[@]}"); t1=$(now)
  echo "$t1 - $t0" | bc >>"$work/native-fight"
  t0=$(now); (cd "$work/w" && wine "$exe" "${fight[@]}"); t1=$(now)
  echo "$t1 - $t0" | bc >>"$work/wine-fight"
done
n=$(median <"$work/native-fight") w=$(median <"$work/wine-fight")
printf 'whole fight headless: native %.3f s, wine %.3f s (median of %d), ratio %.1f\n' "$n" "$w" "$runs" "$(echo "$w / $n" | bc -l)"

for _ in $(seq 50); do
  d=$((RANDOM % 900 + 100))
  [ -e /tmp/.X11-unix/X$d ] || [ -e /tmp/.X$d-lock ] || break
done
Xvfb :$d -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$d
for _ in $(seq 200); do [ -e /tmp/.X11-unix/X$d ] && break; sleep 0.05; done
firstFrame() { # program...
  local t0 window pid
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do
    window=$(xdotool search --onlyvisible --name '^Gourdfray' 2>/dev/null | head -1) || true
    if [ -n "$window" ] && xwd -silent -id "$window" 2>/dev/null | convert xwd:- -format '%[fx:maxima]' info: 2>/dev/null |
      grep -qv '^0$'; then
      break
    fi
    sleep 0.01
  done
  echo "$(now) - $t0" | bc
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
for _ in $(seq "$runs"); do
  firstFrame "$native" --window --square-pixels --font "$font" >>"$work/native-frame"
  firstFrame wine "$exe" --window --square-pixels --font "$font" >>"$work/wine-frame"
done
n=$(median <"$work/native-frame") w=$(median <"$work/wine-frame")
printf "the window's first frame: native %.3f s, wine %.3f s (median of %d), ratio %.1f\n" "$n" "$w" "$runs" "$(echo "$w / $n" | bc -l)"
