#!/usr/bin/env bash
# tests/windows/window.sh EXE WINE_RUN TEMPLATE
#
# The Windows build's window under wine on an Xvfb of its own: at the name
# prompt and, after a name typed with xdotool, at the colour prompt, the
# window shows the very picture --png makes of that wait in a headless run
# of the same keys; Ctrl+F5 saves a picture in the Pictures folder; Alt+F4
# ends the game with status 0.
set -uo pipefail
exe=$(realpath "$1") wineRun=$(realpath "$2") template=$(realpath -m "$3")
font=${GOURDFRAY_TEST_FONT:-/usr/share/consolefonts/default8x16.psf.gz}
for tool in Xvfb xdotool xwd convert compare; do
  command -v $tool >/dev/null || { echo "no $tool"; exit 77; }
done
[ -f "$font" ] || { echo "no PC font at $font"; exit 77; }
work=$(mktemp -d)
xvfb= game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses, at random.
for _ in $(seq 50); do
  n=$((RANDOM % 900 + 100))
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
done
Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=:$n
for _ in $(seq 200); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X$n ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

# The pictures a headless run makes at the two prompts.
printf 'Bob\n' >"$work/keys"
(cd "$work" && "$wineRun" "$template" "$exe" --headless --keys keys --dump dump --png png --font "$font" 2>/dev/null)
[ -f "$work/png/screen-0002.png" ] || { echo "the headless run made no pictures"; exit 1; }

SDL_AUDIODRIVER=dummy "$wineRun" "$template" "$exe" --window --square-pixels --font "$font" \
  >"$work/out" 2>"$work/err" &
game=$!
window=
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Gourdfray' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }

# Waits until the window shows `picture` (in a phase of the cursor's blink).
shows() {
  local picture=$1
  for _ in $(seq 300); do
    if xwd -silent -id "$window" >"$work/shot.xwd" 2>/dev/null &&
      convert "$work/shot.xwd" "$work/shot.png" 2>/dev/null &&
      [ "$(compare -metric AE "$work/shot.png" "$picture" null: 2>&1)" = 0 ]; then
      return 0
    fi
    sleep 0.05
  done
  echo "the window is $(identify -format '%wx%h' "$work/shot.png" 2>/dev/null), not $picture"
  return 1
}

failed=0
shows "$work/png/screen-0001.png" && echo "the name prompt: as --png draws it" || failed=1
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool type --delay 30 Bob
xdotool key Return
shows "$work/png/screen-0002.png" && echo "the colour prompt: as --png draws it" || failed=1
# Ctrl+F5: the picture goes to the Pictures folder as Windows names it.
xdotool key ctrl+F5
saved=
for _ in $(seq 300); do
  saved=$(xdotool getwindowname "$window" 2>/dev/null | sed -n 's/^Gourdfray - saved //p')
  [ -n "$saved" ] && break
  sleep 0.05
done
case $saved in
  *'\Pictures'[/\\]gourdfray-*.png) echo "Ctrl+F5: saved in the Pictures folder ($saved)" ;;
  *) echo "Ctrl+F5: the title says '$(xdotool getwindowname "$window")'"; failed=1 ;;
esac
xdotool key alt+F4
status=
for _ in $(seq 300); do
  kill -0 "$game" 2>/dev/null || { wait "$game"; status=$?; break; }
  sleep 0.1
done
game=
if [ "$status" = 0 ]; then
  echo "Alt+F4: status 0"
else
  echo "Alt+F4: status ${status:-none (still running)}"
  cat "$work/err"
  failed=1
fi
exit $failed
