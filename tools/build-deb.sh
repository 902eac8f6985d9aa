#!/usr/bin/env bash
# Builds the Debian source package and the game's packages from it, as a
# distribution's build machine would: the tracked files of this tree are
# copied to build-deb/gourdfray-VERSION/, the upstream tarball is made from
# them (debian/ left out), and `dpkg-buildpackage -us -uc` builds the .dsc,
# gourdfray_*.deb and gourdfray-dbgsym_*.deb there with Debian's flags. The
# packages are copied to this folder and everything is checked with lintian.
#
# Every time stamp is the top entry of debian/changelog's (SOURCE_DATE_EPOCH),
# and nothing depends on where the tree is, so two clones of one commit give
# the same bytes in every file.
#
#   tools/build-deb.sh                       (make deb runs it, after installing what it needs)
#   tools/build-deb.sh --source-only OUTDIR  only the source package, in OUTDIR, and lintian on
#                                            its .dsc (a test runs it: a few seconds)
set -euo pipefail
sourceOnly=0
out=build-deb
if [ "${1:-}" = --source-only ]; then
  [ $# -eq 2 ] || { echo "usage: tools/build-deb.sh [--source-only OUTDIR]" >&2; exit 2; }
  sourceOnly=1
  out=$(mkdir -p "$2" && cd "$2" && pwd)
fi
cd "$(dirname "$0")/.."
# The source package keeps its files' modes: the same whatever the caller's umask.
umask 022

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
export SOURCE_DATE_EPOCH
tree=$out/gourdfray-$upstream

rm -rf "$out"
mkdir -p "$tree"
# The files git tracks or would (not those it ignores), as they are in the tree now;
# build folders and what the builds leave stay out.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  echo "build-deb: not a git checkout; copying everything but the build folders" >&2
  tar --exclude='./build*' --exclude='./gourdfray*.deb' -cf - . | tar -xf - -C "$tree"
fi
chmod -R go-w "$tree"

# The same bytes from every clone: names sorted, one owner, one time, the
# modes git gives (644, or 755 for what is executable), gzip with no name or time.
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go+r,go-w' --format=gnu --exclude="gourdfray-$upstream/debian" \
    -C "$out" -cf - "gourdfray-$upstream" | gzip -9n >"$out/gourdfray_$upstream.orig.tar.gz"

lint() {
  echo "=== lintian -EvIL +pedantic $(basename "$1")"
  lintian -EvIL +pedantic --fail-on error,warning "$1"
}

if [ "$sourceOnly" -eq 1 ]; then
  (cd "$out" && dpkg-source -b "gourdfray-$upstream")
  lint "$out/gourdfray_$version.dsc"
  exit 0
fi

(cd "$tree" && dpkg-buildpackage -us -uc)

changes=$out/gourdfray_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
rm -f gourdfray_*.deb gourdfray-dbgsym_*.deb
cp "$out"/gourdfray_*.deb "$out"/gourdfray-dbgsym_*.deb .
lint "$changes"
echo "Built: $(ls gourdfray_*.deb gourdfray-dbgsym_*.deb | tr '\n' ' ')(the source package is in $out/)"
