#!/usr/bin/env bash
# The game in a Windows console, under wine in a tmux pane: started from cmd
# as a player starts it, its keys typed into the console. What the game
# records shows which keys it got; the probe shows the console's modes
# before, during and after the game. (Wine's console does not interpret the
# escape sequences, so the picture is not looked at.)
# Usage: console_wine_test.sh GOURDFRAY_EXE CONSOLE_PROBE_EXE, in the prefix
# WINEPREFIX names (tools/windows/wine-run --script), or one of its own.
# Status 77: no wine or tmux.
set -euo pipefail
exe=$(realpath "$1")
probe=$(realpath "$2")
command -v wine >/dev/null && command -v tmux >/dev/null || { echo "needs wine and tmux"; exit 77; }

work=$(mktemp -d)
socket=$work/tmux.socket
ownPrefix=
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$work/prefix
    ownPrefix=1
fi
export WINEDEBUG=-all SDL_AUDIODRIVER=dummy
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    [ -z "$ownPrefix" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- recording:"; cat "$work/game.keys" 2>/dev/null || true; echo
    echo "--- pane:"; tmux -S "$socket" capture-pane -p 2>/dev/null | tail -5 || true
    exit 1
}
# Waits (generously: wine starts slowly on a busy machine) for a command to hold.
waitFor() {
    local what=$1
    shift
    for _ in $(seq 1 1200); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "no $what"
}
inRecording() { grep -q -- "$1" "$work/game.keys" 2>/dev/null; }

[ -z "$ownPrefix" ] || wineboot -i >/dev/null 2>&1 || true
cp "$exe" "$work/gourdfray.exe"
cp "$probe" "$work/probe.exe"
cd "$work"
# The second probe looks at the console while the game has it. Without
# ISIG on the pane, Ctrl+\ reaches the console as a key, as on Windows (a
# signal would end wine).
tmux -S "$socket" new-session -d -x 100 -y 30 -c "$work" \
    "stty -isig; wine cmd /c \"probe.exe before.txt & start /b probe.exe during.txt 3000 & gourdfray.exe --record game.keys & probe.exe after.txt & echo done>finished.txt\"; sleep 600"

waitFor "game started" inRecording "{Shown"
# Keys typed before the name prompt are the game's to take ahead; each one
# is typed until the game has recorded it.
typeUntilRecorded() {
    local key=$1 text=$2
    for _ in $(seq 1 600); do
        inRecording "$text" && return 0
        tmux -S "$socket" send-keys "$key"
        sleep 0.2
    done
    fail "the key $key never reached the game"
}
typeUntilRecorded Z "}Z"
waitFor "probe during the game" test -s during.txt

# Alt+M is the sound key: the title says so, and the game never sees it.
tmux -S "$socket" send-keys M-m
waitFor "muted title" bash -c "tmux -S $socket display -p '#{pane_title}' | grep -qx 'Gourdfray (muted)'"
typeUntilRecorded Up "}{Up}"
typeUntilRecorded F5 "}{F5}"
# Ctrl+\ is Break: the game says so and waits for a key. (Wine's console
# drops Ctrl+C when it is no signal; a Windows console gives it as a key.)
tmux -S "$socket" send-keys 'C-\'
waitFor "Break" inRecording "{KeyboardBreak}"
tmux -S "$socket" send-keys x
waitFor "the game's end" test -s finished.txt

if grep -qi "m}" game.keys; then fail "Alt+M reached the game"; fi
during=$(cat during.txt)
input=$(sed 's/.*input=\([0-9]*\).*/\1/' during.txt)
output=$(sed 's/.*output=\([0-9]*\).*/\1/' during.txt)
codepage=$(sed 's/.*codepage=\([0-9]*\).*/\1/' during.txt)
# Ctrl+C a key, not a signal (ENABLE_PROCESSED_INPUT off), sizes told
# (ENABLE_WINDOW_INPUT), no line editing or echo; virtual-terminal output
# with line feeds that only feed lines; UTF-8.
(( (input & 0x1) == 0 )) || fail "processed input left on: $during"
(( (input & 0x8) != 0 )) || fail "no window input: $during"
(( (input & 0x6) == 0 )) || fail "line input or echo left on: $during"
(( (output & 0xC) == 0xC )) || fail "no virtual-terminal mode: $during"
[[ $codepage == 65001 ]] || fail "code page $codepage during the game"
cmp -s before.txt after.txt || fail "the console was not given back: before $(cat before.txt), after $(cat after.txt)"
[[ $(cat before.txt) != "$during" ]] || fail "the game left the console as it was"
echo "console before: $(cat before.txt); during: $during; after: $(cat after.txt)"
