#!/usr/bin/env bash
# Two clones of this commit, made under the umasks 022 and 027 at paths of
# different depths, give the same source package (.dsc, upstream tarball,
# Debian tarball) byte for byte, built in different time zones and locales.
#   tests/install/source_package_same_bytes.sh SOURCE_DIR
# Status 77 (skipped) where git or dpkg-dev is missing or SOURCE_DIR is no
# git checkout (an unpacked source package), outside CI.
set -euo pipefail
source=$1
skip() {
  echo "skipped: $1"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
for tool in git dpkg-source lintian; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
[ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ] || skip "$source is no git checkout"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
branch=$(git -C "$source" rev-parse HEAD)
clone() {  # UMASK FOLDER TZ LOCALE
  (
    umask "$1"
    mkdir -p "$work/$2"
    git clone -q --no-checkout "$source" "$work/$2/gourdfray"
    cd "$work/$2/gourdfray"
    git checkout -q "$branch"
    TZ=$3 LC_ALL=$4 tools/build-deb.sh --source-only "$work/$2/out" >"$work/$2.log" 2>&1 ||
      { cat "$work/$2.log"; exit 1; }
  )
}
clone 022 a UTC C.UTF-8
clone 027 b/deeper/still Pacific/Auckland C
status=0
for f in "$work"/a/out/*.dsc "$work"/a/out/*.orig.tar.* "$work"/a/out/*.debian.tar.*; do
  name=$(basename "$f")
  if cmp -s "$f" "$work/b/deeper/still/out/$name"; then
    echo "same bytes: $name"
  else
    echo "FAILED: $name differs between the clones"
    status=1
  fi
done
# Modes as git has them, whatever the umask: 644 and 755 only.
modes=$(tar -tvf "$work"/b/deeper/still/out/*.debian.tar.* | awk '{print $1}' | sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] || { echo "FAILED: the Debian tarball's modes are $modes"; status=1; }
exit "$status"
