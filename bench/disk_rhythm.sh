#!/bin/bash
# The title melody on SDL's disk driver (a device that keeps its own clock)
# against the same melody rendered headless: how far each note and each gap
# that reached the device is from its rendered length, and how many notes
# begin in the melody's first 2 s. Each binary given is run in turn, RUNS
# times (default 5); the medians are printed.
#   bench/disk_rhythm.sh BEFORE=path/to/old/gourdfray AFTER=build/gourdfray
set -u
. "$(dirname "$0")/as_a_player.sh"
RUNS=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each binary as a full path: the runs start in the work folder.
full_paths "$@" || exit 1
set -- "${pairs[@]}"

first=${1#*=}
printf '{Wait 1}QUIT\n' >"$work/keys"
"$first" --headless --keys "$work/keys" --dump /dev/null --wav "$work/rendered.wav" || exit 1

play() {
    local binary=$1 out=$2 socket="disk-rhythm-$$" i
    rm -f "$out" "$work/status"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "cd $work && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$out LC_ALL=C.UTF-8 '$binary' 2>/dev/null; echo \$? >status; sleep 600"
    for i in $(seq 1 600); do
        tmux -L "$socket" capture-pane -p -t 0 | grep -q "bean's name" && break
        sleep 0.05
    done
    sleep 1
    tmux -L "$socket" send-keys -t 0 -l QUIT
    tmux -L "$socket" send-keys -t 0 Enter
    for i in $(seq 1 100); do [ -f "$work/status" ] && break; sleep 0.05; done
    tmux -L "$socket" kill-server
}

for run in $(seq 1 "$RUNS"); do
    for pair in "$@"; do
        play "${pair#*=}" "$work/${pair%%=*}-$run.raw"
    done
done

python3 - "$work" "$RUNS" "$@" <<'PY'
import statistics, struct, sys, wave

def runs(s):
    """(note, gap) lengths in samples; a gap is 1 ms of silence or more"""
    out, i, n = [], 0, len(s)
    while i < n and s[i] == 0: i += 1
    while i < n:
        start, last, quiet = i, i, 0
        while i < n and quiet < 48:
            if s[i] == 0: quiet += 1
            else: quiet, last = 0, i
            i += 1
        j = last + 1
        while j < n and s[j] == 0: j += 1
        out.append((last + 1 - start, j - last - 1 if j < n else None))
        i = j
    return out

def notes_within(r, samples):
    at = count = 0
    for note, gap in r:
        if at >= samples: break
        count += 1
        at += note + (gap or 0)
    return count

w = wave.open(sys.argv[1] + "/rendered.wav")
rendered = runs(struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes())))
print("%-8s %6s %14s %14s %14s %12s" % ("binary", "notes", "worst note ms", "worst gap ms", "mean gap ms", "in first 2 s"))
for pair in sys.argv[3:]:
    name = pair.split("=")[0]
    figures = []
    for run in range(1, int(sys.argv[2]) + 1):
        b = open("%s/%s-%d.raw" % (sys.argv[1], name, run), "rb").read()
        heard = runs(struct.unpack("<%dh" % (len(b) // 2), b[: len(b) // 2 * 2]))
        pairs = list(zip(heard, rendered))[:-1]  # the last note ends with the program
        notes = max(abs(h[0] - r[0]) for h, r in pairs) / 48
        gaps = [abs(h[1] - r[1]) / 48 for h, r in pairs]
        figures.append((len(heard), notes, max(gaps), sum(gaps) / len(gaps), notes_within(heard, 96000)))
    med = lambda k: statistics.median(f[k] for f in figures)
    print("%-8s %6d %14.2f %14.2f %14.2f %12d" % (name, med(0), med(1), med(2), med(3), med(4)))
print("%-8s %6d %14s %14s %14s %12d" % ("rendered", len(rendered), "", "", "", notes_within(rendered, 96000)))
PY
