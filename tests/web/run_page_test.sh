#!/bin/sh
# The page's test for CTest: builds the page with emscripten into BUILD/web,
# then runs page_test.mjs in headless Chromium. Skipped (77) when
# emscripten, node or Chromium is not installed.
#   run_page_test.sh SOURCE_DIR BUILD_DIR GOURDFRAY_BINARY
set -eu
source_dir=$1 build_dir=$2 binary=$3
for tool in emcmake node "${CHROMIUM:-chromium}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (the page needs emscripten, node and chromium)"
        exit 77
    fi
done
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$source_dir" -B "$build_dir/web-cmake" -DCMAKE_BUILD_TYPE=Release \
    -DGOURDFRAY_WEB_DIR="$build_dir/web" >/dev/null
cmake --build "$build_dir/web-cmake" -j 4 >/dev/null
exec node "$source_dir/tests/web/page_test.mjs" "$build_dir/web" "$binary"
