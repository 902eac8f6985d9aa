#!/bin/sh
# The page's test for CTest: builds the page with emscripten into BUILD/web,
# then runs page_test.mjs in headless Chromium and Firefox ESR. Skipped (77)
# when emscripten, node or Chromium is not installed, but under CI
# (CI=true), where that fails the test.
#   run_page_test.sh SOURCE_DIR BUILD_DIR GOURDFRAY_BINARY [TEST]
# TEST is the script in tests/web/ to run (default page_test.mjs).
set -eu
source_dir=$1 build_dir=$2 binary=$3 test=${4:-page_test.mjs}
for tool in emcmake node "${CHROMIUM:-chromium}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [ "${CI:-}" = true ]; then
            echo "FAILED: $tool is not installed (the page needs emscripten, node and chromium)"
            exit 1
        fi
        echo "skipped: $tool is not installed (the page needs emscripten, node and chromium)"
        exit 77
    fi
done
export NODE_PATH=/usr/share/nodejs
# The page's icons come from the icon program built beside the game.
icons=$(dirname "$binary")/gourdfray_icons
[ -x "$icons" ] || icons=
# The page is built with emscripten's own flags: a package build's (the
# native compiler's hardening, -z relro) would not link to WebAssembly.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
emcmake cmake -S "$source_dir" -B "$build_dir/web-cmake" -DCMAKE_BUILD_TYPE=Release \
    -DGOURDFRAY_WEB_DIR="$build_dir/web" -DGOURDFRAY_ICON_TOOL="$icons" >"$build_dir/web-cmake.log" 2>&1 \
    || { cat "$build_dir/web-cmake.log"; exit 1; }
cmake --build "$build_dir/web-cmake" -j 4 >"$build_dir/web-build.log" 2>&1 \
    || { cat "$build_dir/web-build.log"; exit 1; }
exec node "$source_dir/tests/web/$test" "$build_dir/web" "$binary"
