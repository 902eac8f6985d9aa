#!/usr/bin/env bash
# The sizes and speeds of the showcase's video in every format and quality,
# beside another build's (today's main, say) in the same run; the PSNR of
# the screens at key waits against --png at each height; and the length of
# the links --share prints. Wall time on a shared machine: compare ratios.
#   bench/video_share.sh NEW_GOURDFRAY [OLD_GOURDFRAY]
set -euo pipefail
new=$1 old=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show=$here/examples/showcase.keys

now() { date +%s.%N; }
length() { ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$1"; }

echo "== the showcase: size, time to make, times faster than it plays"
printf '%-6s %-5s %-6s %10s %8s %8s %7s\n' build fmt qual bytes clip_s make_s ratio
make() {  # build binary format quality...
    local build=$1 bin=$2 fmt=$3 quality=$4 out=$work/show.$3
    rm -f "$out"
    local args=(--headless --keys "$show" --dump /dev/null --video "$out")
    [ "$quality" != - ] && args+=(--video-quality "$quality")
    local start end
    start=$(now)
    "$bin" "${args[@]}" 2>/dev/null
    end=$(now)
    local clip made
    clip=$(length "$out")
    made=$(echo "$end - $start" | bc)
    printf '%-6s %-5s %-6s %10d %8.2f %8.2f %7.2f\n' "$build" "$fmt" "$quality" "$(stat -c %s "$out")" "$clip" "$made" \
        "$(echo "$clip / $made" | bc -l)"
}
for fmt in mp4 webm gif; do
    [ -n "$old" ] && make old "$old" $fmt -
    for q in small good best; do make new "$new" $fmt $q; done
done

echo "== PSNR against --png at the key waits of a fight held a second each (mp4, good)"
# The whole fight, a second's pause before every key.
sed -e 's/{#[^}]*}//g' "$here/examples/whole-fight.keys" | python3 -c '
import sys
text = sys.stdin.read()
sys.stdout.write("".join("{Wait 1}" + ch for ch in text))' > "$work/fight.keys"
psnrs() {  # label options...
    local label=$1; shift
    rm -rf "$work/png" "$work/f.mp4"
    # Without pacing the video's time line is the dump's (no banner frames between).
    "$new" --headless --keys "$work/fight.keys" --dump "$work/dump" --png "$work/png" --video "$work/f.mp4" --fast-banner "$@" 2>/dev/null || true
    local values=()
    local n=0
    while read -r number kind h m s; do
        n=$number
        [ "$kind" = key ] || continue
        # Halfway through the second the screen stands.
        local at
        at=$(echo "$h * 3600 + $m * 60 + $s + 0.5" | bc)
        ffmpeg -v error -y -ss "$at" -i "$work/f.mp4" -vf scale=720:400:flags=neighbor -frames:v 1 "$work/frame.png"
        local v
        v=$(compare -metric PSNR "$work/frame.png" "$work/png/$(printf 'screen-%04d.png' "$number")" null: 2>&1 || true)
        v=${v%% *}
        [[ $v =~ ^[0-9.]+$ ]] && values+=("$v")
    done < <(sed -n 's/^screen \([0-9]*\) \([a-z]*\) \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3 \4 \5/p' "$work/dump")
    printf '%-22s %3d key waits: min %s dB, median %s dB (%s bytes)\n' "$label" "${#values[@]}" \
        "$(printf '%s\n' "${values[@]}" | sort -g | head -1)" \
        "$(printf '%s\n' "${values[@]}" | sort -g | sed -n "$(( (${#values[@]} + 1) / 2 ))p")" "$(stat -c %s "$work/f.mp4")"
}
psnrs "1440x1080 (default)"
psnrs "960x720" --video-height 720
psnrs "640x480" --video-height 480
psnrs "720x400 square" --square-pixels
psnrs "1440x800 square" --square-pixels --video-height 800

echo "== links"
"$new" --headless --keys "$here/examples/whole-fight.keys" --dump /dev/null --record "$work/fight.rec" || true
"$new" --headless --keys "$show" --dump /dev/null --record "$work/show.rec" || true
for r in fight show; do
    link=$("$new" --share "$work/$r.rec")
    echo "$r: recording $(stat -c %s "$work/$r.rec") bytes, link ${#link} characters"
done
