#!/bin/bash
# What a game costs while nothing happens: wake-ups a second and CPU of all
# its threads, at the hit points' key wait and at the name prompt, in a
# terminal (a tmux pane of its own), with no audio device, with SDL's dummy
# and disk drivers open, and muted (--mute); and the window (--window, on an
# Xvfb of its own) at the name prompt. Each binary given is run in turn,
# RUNS times (default 3), for MEASURE seconds (default 5) a measurement, SETTLE
# seconds (default 3) into the rest; the median of each is printed.
#   bench/idle_bench.sh BEFORE=path/to/old/gourdfray AFTER=build/gourdfray
set -u
. "$(dirname "$0")/as_a_player.sh"
RUNS=${RUNS:-3}
SECONDS_MEASURED=${MEASURE:-5}
# How long the game has rested before the measuring begins.
SETTLE=${SETTLE:-3}
work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Each binary as a full path: the runs start in the work folder.
full_paths "$@" || exit 1
set -- "${pairs[@]}"

# wake-ups and CPU nanoseconds of each thread of a process, a line each:
# "tid wake-ups nanoseconds"
figures() {
    local pid=$1 t v r
    for t in /proc/$pid/task/*; do
        v=$(awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print s}' "$t/status" 2>/dev/null)
        r=$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)
        [ -n "$v" ] && echo "${t##*/} $v ${r:-0}"
    done
}

# the environment and arguments of a sound setting, in env and args
soundFor() {
    args=""
    case $1 in
        none) env="SDL_AUDIODRIVER=none" ;;
        dummy) env="SDL_AUDIODRIVER=dummy" ;;
        disk) env="SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/device.raw" ;;
        muted) env="SDL_AUDIODRIVER=dummy"; args="--mute" ;;
    esac
}

# wake-ups a second and CPU percent of a process over the measured seconds,
# in result: each thread's growth, a thread that began meanwhile counted
# whole (one that ended meanwhile is not counted: the device's thread that
# ends in a silence)
overSeconds() {
    local t0 t1
    figures "$1" >"$work/before"
    t0=$(date +%s%N)
    sleep "$SECONDS_MEASURED"
    figures "$1" >"$work/after"
    t1=$(date +%s%N)
    result=$(awk -v t=$((t1 - t0)) 'NR == FNR { w[$1] = $2; c[$1] = $3; next }
        { dw += $2 - w[$1]; dc += $3 - c[$1] }
        END { printf "%.1f %.3f", dw / (t / 1e9), 100 * dc / t }' "$work/before" "$work/after")
}

# one measurement: prints "wake-ups-a-second cpu-percent"
measure() {
    local binary=$1 state=$2 sound=$3 socket="idle-bench-$$" pane pid
    soundFor "$sound"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "cd $work && env COLORTERM=truecolor LC_ALL=C.UTF-8 $env '$binary' $args; sleep 600"
    wait_for() {
        local i
        for i in $(seq 1 600); do
            tmux -L "$socket" capture-pane -p -t 0 2>/dev/null | grep -q "$1" && return 0
            tmux -L "$socket" has-session 2>/dev/null || return 1
            sleep 0.05
        done
        return 1
    }
    wait_for "bean's name" || { tmux -L "$socket" kill-server; echo "- -"; return; }
    if [ "$state" = keywait ]; then
        tmux -L "$socket" send-keys -t 0 -l Bo; tmux -L "$socket" send-keys -t 0 Enter
        wait_for "colour is your bean"
        tmux -L "$socket" send-keys -t 0 -l RED; tmux -L "$socket" send-keys -t 0 Enter
        wait_for "hit points\."
    fi
    sleep "$SETTLE"
    pane=$(tmux -L "$socket" display -p -t 0 '#{pane_pid}')
    pid=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
    overSeconds "$pid"
    tmux -L "$socket" kill-server
    echo "$result"
}

# the window at the name prompt (the title's melody over): the same figures
measureWindow() {
    local binary=$1 sound=$2 pid
    soundFor "$sound"
    (cd "$work" && exec env DISPLAY=:$display LC_ALL=C.UTF-8 $env "$binary" --window $args </dev/null >/dev/null 2>&1) &
    pid=$!
    sleep $((3 + SETTLE))  # the title melody is 2.5 s
    overSeconds "$pid"
    kill "$pid"; wait "$pid" 2>/dev/null
    echo "$result"
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

printf "%-8s %-6s %-8s %14s %10s\n" state sound binary wakeups/s cpu%
# A free display number, and the server answering on it before any run.
for try in $(seq 1 20); do
    display=$((200 + RANDOM % 700))
    [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ] && continue
    Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for i in $(seq 1 100); do
        [ -e /tmp/.X11-unix/X$display ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    [ -e /tmp/.X11-unix/X$display ] && kill -0 "$xvfb" 2>/dev/null && break
    kill "$xvfb" 2>/dev/null
    xvfb=
done
[ -n "$xvfb" ] || { echo "Xvfb did not start" >&2; exit 1; }
for state in keywait prompt window; do
    for sound in none dummy disk muted; do
        declare -A wakes=() cpu=()
        for run in $(seq 1 "$RUNS"); do
            for pair in "$@"; do
                name=${pair%%=*}
                if [ "$state" = window ]; then
                    read -r w c < <(measureWindow "${pair#*=}" "$sound")
                else
                    read -r w c < <(measure "${pair#*=}" "$state" "$sound")
                fi
                wakes[$name]+="$w "
                cpu[$name]+="$c "
            done
        done
        for pair in "$@"; do
            name=${pair%%=*}
            printf "%-8s %-6s %-8s %14s %10s\n" "$state" "$sound" "$name" \
                "$(tr ' ' '\n' <<<"${wakes[$name]}" | grep . | median)" "$(tr ' ' '\n' <<<"${cpu[$name]}" | grep . | median)"
        done
        unset wakes cpu
    done
done
