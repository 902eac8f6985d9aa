#!/bin/bash
# The speaker at rest, in a terminal (a tmux pane of its own) with the sound
# on through SDL's disk driver, real-paced: a game recorded with --record is
# brought to a still key wait (the hit points); after SETTLE seconds
# (default 3) the wake-ups of all its threads are counted for MEASURE
# (default 5); then a key rolls, and the disk driver's output (begun anew
# when the device opened again) is held against the tones the recording
# replayed headless says: each one's length. Last the recording is replayed
# headless, its checks made anew: any mismatch is told.
#   bench/sound_rest.sh build/gourdfray
set -u
. "$(dirname "$0")/as_a_player.sh"
SETTLE=${SETTLE:-3}
SECONDS_MEASURED=${MEASURE:-5}
binary=$(realpath -e -- "${1:-build/gourdfray}") || exit 1
work=$(mktemp -d)
socket="sound-rest-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd $work && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/device.raw LC_ALL=C.UTF-8 '$binary' --verbose --record $work/game.keys 2>$work/err; echo \$? >$work/status; sleep 600"
wait_for() {
    local i
    for i in $(seq 1 600); do
        tmux -L "$socket" capture-pane -p -t 0 2>/dev/null | grep -q "$1" && return 0
        sleep 0.05
    done
    echo "never saw: $1" >&2
    return 1
}
wait_for "bean's name" || exit 1
tmux -L "$socket" send-keys -t 0 -l Bo; tmux -L "$socket" send-keys -t 0 Enter
wait_for "colour is your bean" || exit 1
tmux -L "$socket" send-keys -t 0 -l RED; tmux -L "$socket" send-keys -t 0 Enter
wait_for "hit points\." || exit 1
sleep "$SETTLE"
pane=$(tmux -L "$socket" display -p -t 0 '#{pane_pid}')
pid=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
threads() {
    local t
    for t in /proc/$pid/task/*; do
        echo "${t##*/} $(cat "$t/comm") $(awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print s}' "$t/status")"
    done
}
threads >"$work/before"
sleep "$SECONDS_MEASURED"
threads >"$work/after"
echo "At the key wait, ${SETTLE} s in, over ${SECONDS_MEASURED} s: wake-ups of each thread"
join "$work/before" "$work/after" | awk '{ printf "  %-8s %-18s %d\n", $1, $2, $5 - $3; total += $5 - $3 } END { printf "  all threads: %d\n", total }'
echo "  threads that began meanwhile: $(join -v 2 "$work/before" "$work/after" | wc -l)"
size_before=$(stat -c %s "$work/device.raw")
tmux -L "$socket" send-keys -t 0 x
wait_for "Press any key to" || exit 1
sleep 2
tmux -L "$socket" send-keys -t 0 C-c
sleep 0.5
tmux -L "$socket" send-keys -t 0 x
for i in $(seq 1 100); do [ -f "$work/status" ] && break; sleep 0.05; done
echo "The game ended with status $(cat "$work/status" 2>/dev/null); $(grep -o 'closed [0-9]* times in a silence' "$work/err")"
echo "The device's output was $size_before bytes at the key wait (begun anew when it opened again)"

"$binary" --headless --keys "$work/game.keys" --dump /dev/null --sound-log "$work/replayed.log" 2>"$work/replay.err"
echo "Replayed headless: status $?, $(grep -c . "$work/replay.err") lines on standard error$(grep -q -i mismatch "$work/replay.err" && echo ': MISMATCH')"
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
raw = open(work + "/device.raw", "rb").read()
s = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
# the tones heard: runs of sound, a gap being 1 ms of silence or more
runs, i, n = [], 0, len(s)
while i < n:
    while i < n and s[i] == 0: i += 1
    if i >= n: break
    start, last, quiet = i, i, 0
    while i < n and quiet < 48:
        if s[i] == 0: quiet += 1
        else: quiet, last = 0, i
        i += 1
    runs.append((start, last + 1 - start))
# the tones the replay says the roll played, after the last key wait's sound
log = [l.split() for l in open(work + "/replayed.log")]
tones = [(float(a), int(b)) for a, b, kind, f in log if kind == "tone"]
print("Heard after the device opened again: %d tone(s)" % len(runs))
for (start, length) in runs[:8]:
    print("  at %8.1f ms, %7.2f ms long" % (1000 * start / 48000, 1000 * length / 48000))
wanted = [length * 2048 * 1000 / 1193180 for start, length in tones[-len(runs):]] if runs else []
print("The replayed game's last %d tones: %s ms long" % (len(wanted), ", ".join("%.2f" % w for w in wanted[:8])))
# whole: each heard within 1% of its length (the speaker bends the time line by 0.5% at most)
whole = len(wanted) == len(runs) and all(abs(1000 * h[1] / 48000 - w) <= 0.01 * w + 0.05 for h, w in zip(runs, wanted))
print("Every tone heard whole:", "yes" if whole else "NO")
PY
