#!/usr/bin/env bash
# Builds the Debian source package and the game's packages from it, as a
# distribution's build machine would. In a git checkout the upstream tarball
# is `git archive` of HEAD without debian/ (export-ignore in .gitattributes)
# compressed with `gzip -n -9`: what uscan makes of the release's tag, byte
# for byte. The build tree in build-deb/gourdfray-VERSION/ is that tarball
# unpacked, with debian/ as it is in this tree; `dpkg-buildpackage -us -uc`
# builds the .dsc, gourdfray_*.deb and gourdfray-dbgsym_*.deb there with
# Debian's flags. The packages are copied to this folder and everything is
# checked with lintian.
#
# Every time stamp is the top entry of debian/changelog's (SOURCE_DATE_EPOCH)
# or the commit's, modes are 644 and 755 whatever the umask, and nothing
# depends on where the tree is, so two clones of one commit give the same
# bytes in every file.
#
#   tools/build-deb.sh                       (make deb runs it, after installing what it needs)
#   tools/build-deb.sh --source-only OUTDIR  only the source package, in OUTDIR, and lintian on
#                                            its .dsc (a test runs it: a few seconds)
#
# Outside git (an unpacked source package) the tarball is made of the files
# here, less what builds leave and less OUTDIR when it is inside the tree.
set -euo pipefail
sourceOnly=0
out=build-deb
if [ "${1:-}" = --source-only ]; then
  [ $# -eq 2 ] || { echo "usage: tools/build-deb.sh [--source-only OUTDIR]" >&2; exit 2; }
  sourceOnly=1
  out=$(mkdir -p "$2" && cd "$2" && pwd -P)
fi
cd "$(dirname "$0")/.."
top=$(pwd -P)
[[ $out = /* ]] || out=$top/$out
# OUTDIR is emptied first: never the tree itself nor a folder holding it.
holder=${out%/}/
case "$top/" in
  "$holder"*) echo "build-deb: $out holds the source tree; name another folder" >&2; exit 2 ;;
esac
umask 022

for tool in dpkg-parsechangelog dpkg-source lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-deb: $tool is missing (tools/setup-debian.sh deb installs it)" >&2
    # The test that runs this skips on status 77 outside CI.
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
export SOURCE_DATE_EPOCH
name=gourdfray-$upstream
tree=$out/$name
orig=$out/gourdfray_$upstream.orig.tar.gz

rm -rf "$out"
mkdir -p "$tree"
# Files as git would have them: 644, or 755 when executable, whatever the umask.
normalise() { chmod -R u+rwX,go+rX,go-w "$1"; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$top" ]; then
  # The tree as it is now (what git tracks or would, changed or not) as a
  # commit that no branch records, with HEAD's time; HEAD itself when that
  # is the same tree, as in a release.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  index=$scratch/index
  GIT_INDEX_FILE=$index git read-tree HEAD
  GIT_INDEX_FILE=$index git add -A .
  treeId=$(GIT_INDEX_FILE=$index git write-tree)
  commit=HEAD
  if [ "$treeId" != "$(git rev-parse 'HEAD^{tree}')" ]; then
    echo "build-deb: the tree has changes that are not committed; the tarball has them, so it is not the release's" >&2
    stamp=$(git log -1 --format='%ct +0000' HEAD)
    commit=$(GIT_AUTHOR_DATE=$stamp GIT_COMMITTER_DATE=$stamp GIT_AUTHOR_NAME=build-deb GIT_AUTHOR_EMAIL=build-deb \
      GIT_COMMITTER_NAME=build-deb GIT_COMMITTER_EMAIL=build-deb git commit-tree -p HEAD -m "the tree as it is" "$treeId")
  fi
  # git's own default modes (tar.umask 002), not the user's setting, as uscan
  # gets them from a fresh clone.
  git -c tar.umask=0002 archive --format=tar --prefix="$name/" "$commit" | gzip -n -9 >"$orig"
  tar -xzf "$orig" -C "$out"
  # debian/, which the tarball leaves out, from the same commit.
  GIT_INDEX_FILE=$index git --work-tree="$tree" checkout "$commit" -- debian
else
  echo "build-deb: not a git checkout; the tarball holds the files here, less what builds leave" >&2
  excludes=(--exclude='./build*' --exclude='./obj-*' --exclude='./gourdfray*.deb'
            --exclude='./debian/.debhelper' --exclude='./debian/gourdfray' --exclude='./debian/gourdfray-dbgsym'
            --exclude='./debian/tmp' --exclude='./debian/files' --exclude='./debian/*.substvars'
            --exclude='./debian/*.debhelper.log' --exclude='./debian/debhelper-build-stamp' --exclude='./.pc')
  case "$out/" in "$top"/*) excludes+=(--exclude="./${out#"$top"/}") ;; esac
  tar "${excludes[@]}" -cf - . | tar -xf - -C "$tree"
  normalise "$tree"
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime --owner=0 --group=0 --numeric-owner \
      --mode='u+rw,go+r,go-w' --format=gnu --exclude="$name/debian" \
      -C "$out" -cf - "$name" | gzip -9n >"$orig"
fi
normalise "$tree"
# debian/ as it is here: the changelog's time on every file, so that the
# clone's own time is nowhere in the Debian tarball.
find "$tree/debian" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

lint() {
  echo "=== lintian -EvIL +pedantic $(basename "$1")"
  lintian -EvIL +pedantic --fail-on error,warning "$1"
}

if [ "$sourceOnly" -eq 1 ]; then
  (cd "$out" && dpkg-source -b "$name")
  lint "$out/gourdfray_$version.dsc"
  exit 0
fi

(cd "$tree" && dpkg-buildpackage -us -uc)

changes=$out/gourdfray_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
rm -f gourdfray_*.deb gourdfray-dbgsym_*.deb
cp "$out"/gourdfray_*.deb "$out"/gourdfray-dbgsym_*.deb .
lint "$changes"
echo "Built: $(ls gourdfray_*.deb gourdfray-dbgsym_*.deb | tr '\n' ' ')(the source package is in $out/)"
