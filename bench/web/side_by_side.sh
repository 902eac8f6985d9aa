#!/bin/sh
# The page's benchmark for main's page and this tree's, side by side in one
# run: main is built from a copy (git archive) in a folder of its own.
#   bench/web/side_by_side.sh [REF] [--screenshots DIR]   (REF: main)
set -eu
ref=${1:-main}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NODE_PATH=/usr/share/nodejs
build() {  # SOURCE OUT
    emcmake cmake -S "$1" -B "$work/cmake-$(basename "$2")" -DCMAKE_BUILD_TYPE=Release \
        -DGOURDFRAY_WEB_DIR="$2" -DGOURDFRAY_ICON_TOOL="${ICON_TOOL:-}" >/dev/null
    cmake --build "$work/cmake-$(basename "$2")" -j 4 >/dev/null
}
mkdir -p "$work/ref-src"
git -C "$here" archive "$ref" | tar -x -C "$work/ref-src"
build "$work/ref-src" "$work/ref"
build "$here" "$work/this"
node "$here/bench/web/page_bench.mjs" "$ref=$work/ref" "this=$work/this" "$@"
