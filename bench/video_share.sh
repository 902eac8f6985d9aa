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
# Judged at the video's own size: each screen's --png scaled as the window
# and the video scale it (sharp: nearest to the whole multiple, smooth the
# rest of the way), so that the scaling's own smoothing is not counted as
# loss; the frames decoded as players do (BT.709, limited range). "ceiling":
# the same screens as the encoder is given them (4:2:0), not coded at all.
g++ -std=c++20 -O2 -I "$here/src" "$here/bench/video_psnr/sharp_frame.cpp" "$here/src/platform/picture/scaling.cpp" \
    "$here/src/platform/video/video_planes.cpp" -o "$work/sharp_frame"
# The whole fight, a second's pause before every key.
sed -e 's/{#[^}]*}//g' "$here/examples/whole-fight.keys" | python3 -c '
import sys
text = sys.stdin.read()
sys.stdout.write("".join("{Wait 1}" + ch for ch in text))' > "$work/fight.keys"
rgbPsnr() {  # width height a.rgb b.rgb
    local v
    v=$(compare -metric PSNR -size "$1x$2" -depth 8 "rgb:$3" "rgb:$4" null: 2>&1 || true)
    v=${v%% *}
    [[ $v =~ ^[0-9.]+$ ]] && echo "$v"
    [ "$v" = inf ] && echo 99
    return 0
}
toRgb=(-vf "scale=in_color_matrix=bt709:in_range=tv,format=rgb24" -f rawvideo -pix_fmt rgb24)
summary() {  # values...
    printf 'min %s, median %s dB' "$(printf '%s\n' "$@" | sort -g | head -1)" \
        "$(printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p")"
}
psnrs() {  # label width height square options...
    local label=$1 w=$2 h=$3 square=$4; shift 4
    rm -rf "$work/png" "$work/f.mp4"
    # Without pacing the video's time line is the dump's (no banner frames between).
    "$new" --headless --keys "$work/fight.keys" --dump "$work/dump" --png "$work/png" --video "$work/f.mp4" --fast-banner "$@" 2>/dev/null || true
    local coded=() ceiling=()
    while read -r number kind hh mm ss; do
        [ "$kind" = key ] || continue
        # Halfway through the second the screen stands.
        local at png v
        at=$(echo "$hh * 3600 + $mm * 60 + $ss + 0.5" | bc)
        png=$work/png/$(printf 'screen-%04d.png' "$number")
        ffmpeg -nostdin -v error -y -i "$png" -f rawvideo -pix_fmt rgb24 "$work/screen.rgb"
        "$work/sharp_frame" rgb "$w" "$h" $square < "$work/screen.rgb" > "$work/want.rgb"
        ffmpeg -nostdin -v error -y -ss "$at" -i "$work/f.mp4" -frames:v 1 "${toRgb[@]}" "$work/got.rgb"
        v=$(rgbPsnr "$w" "$h" "$work/got.rgb" "$work/want.rgb") && [ -n "$v" ] && coded+=("$v")
        "$work/sharp_frame" yuv "$w" "$h" $square < "$work/screen.rgb" |
            ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "${w}x$h" -color_range tv -colorspace bt709 -i - \
                "${toRgb[@]}" "$work/ceiling.rgb"
        v=$(rgbPsnr "$w" "$h" "$work/ceiling.rgb" "$work/want.rgb") && [ -n "$v" ] && ceiling+=("$v")
    done < <(sed -n 's/^screen \([0-9]*\) \([a-z]*\) \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3 \4 \5/p' "$work/dump")
    printf '%-20s %3d key waits: coded %s; 4:2:0 ceiling %s (%s bytes)\n' "$label" "${#coded[@]}" \
        "$(summary "${coded[@]}")" "$(summary "${ceiling[@]}")" "$(stat -c %s "$work/f.mp4")"
}
psnrs "1440x1080 (default)" 1440 1080 ""
psnrs "960x720" 960 720 "" --video-height 720
psnrs "640x480" 640 480 "" --video-height 480
psnrs "720x400 square" 720 400 square --square-pixels
psnrs "1440x800 square" 1440 800 square --square-pixels --video-height 800

echo "== links"
"$new" --headless --keys "$here/examples/whole-fight.keys" --dump /dev/null --record "$work/fight.rec" || true
"$new" --headless --keys "$show" --dump /dev/null --record "$work/show.rec" || true
for r in fight show; do
    link=$("$new" --share "$work/$r.rec")
    echo "$r: recording $(stat -c %s "$work/$r.rec") bytes, link ${#link} characters"
done
