#!/usr/bin/env bash
# Clean Debian systems for building and testing the package the way Debian's
# build machines do: a base system of SUITE (bookworm, sid, ...) made once by
# debootstrap (the buildd variant: build-essential and nothing else) and kept
# as a tarball in CACHE, then unpacked afresh for every use, so nothing one
# run installs is seen by the next.
#
#   tools/debian-chroot.sh base SUITE
#       makes CACHE/SUITE.tar.gz when it is not there yet (minutes; the
#       network to Debian's mirror)
#   tools/debian-chroot.sh build SUITE PACKAGE.dsc OUTDIR
#       in a fresh SUITE: only the .dsc's Build-Depends installed, then
#       dpkg-buildpackage as an ordinary user; the results land in OUTDIR
#       and lintian (the chroot's own) checks them there
#   tools/debian-chroot.sh autopkgtest SUITE PACKAGE.dsc PACKAGE.deb...
#       debian/tests of the source, run by autopkgtest on the built
#       packages in a fresh SUITE
#
# CACHE is $GOURDFRAY_CHROOTS, else /var/cache/gourdfray-chroots; MIRROR is
# $DEBIAN_MIRROR, else deb.debian.org (and $DEBIAN_SECURITY_MIRROR for a
# stable release's security fixes); DEB_BUILD_OPTIONS is passed on
# (default parallel=5). Needs root.
set -euo pipefail

cache=${GOURDFRAY_CHROOTS:-/var/cache/gourdfray-chroots}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
securityMirror=${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
usage() {
  sed -n '/^#   tools/,/^# CACHE/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 2 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "debian-chroot: needs root (debootstrap and chroot)" >&2; exit 2; }
command=$1
suite=$2
shift 2
[[ $suite =~ ^[a-z]+$ ]] || { echo "debian-chroot: not a suite name: $suite" >&2; exit 2; }
tarball=$cache/$suite.tar.gz

base() {
  [ -s "$tarball" ] && return 0
  command -v debootstrap >/dev/null || "$(dirname "$0")/setup-debian.sh" chroot
  mkdir -p "$cache"
  local dir
  dir=$(mktemp -d "$cache/.$suite.XXXXXX")
  echo "debian-chroot: debootstrap $suite from $mirror into $tarball (log: $dir.log)" >&2
  if ! debootstrap --variant=buildd "$suite" "$dir" "$mirror" >"$dir.log" 2>&1; then
    tail -n 20 "$dir.log" >&2
    rm -rf --one-file-system "$dir"
    exit 1
  fi
  printf 'deb %s %s main\n' "$mirror" "$suite" >"$dir/etc/apt/sources.list"
  # A mirror that is a frozen copy of Debian's keeps Release files past their
  # Valid-Until date; their signatures are still checked.
  echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/99gourdfray-mirror"
  chroot "$dir" useradd --create-home --shell /bin/bash builder
  chmod 755 "$dir"
  tar -C "$dir" --numeric-owner -czf "$tarball.tmp" .
  mv "$tarball.tmp" "$tarball"
  rm -rf --one-file-system "$dir" "$dir.log"
}

# A fresh system in $root, taken down again when the script ends.
root=
fresh() {
  base
  root=$(mktemp -d /tmp/gourdfray-$suite.XXXXXX)
  trap takeDown EXIT
  trap 'exit 1' INT TERM
  tar -C "$root" --numeric-owner -xzf "$tarball"
  chmod 755 "$root"  # its / : the builder and apt's own user must enter it
  # A stable release with its updates and security fixes, as a user of it has.
  if [ "$suite" != sid ] && [ "$suite" != unstable ]; then
    printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' "$mirror" "$suite" \
      "$mirror" "$suite" "$securityMirror" "$suite" >"$root/etc/apt/sources.list"
  fi
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99gourdfray-mirror"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  inRoot apt-get update -qq
  inRoot apt-get dist-upgrade -y -q >/dev/null
}
takeDown() {
  [ -n "$root" ] || return 0
  umount "$root/dev/pts" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
inRoot() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
asBuilder() {
  chroot --userspec=builder:builder "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/builder LANG=C.UTF-8 \
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=5}" \
    sh -c "cd /home/builder && $1"
}

case $command in
base)
  [ $# -eq 0 ] || usage
  base
  echo "$tarball"
  ;;
build)
  [ $# -eq 2 ] || usage
  dsc=$(realpath "$1")
  out=$2
  fresh
  mkdir -p "$root/home/builder/src" "$out"
  dcmd cp "$dsc" "$root/home/builder/src/"
  chroot "$root" chown -R builder:builder /home/builder/src
  inRoot apt-get build-dep -y -q --no-install-recommends "/home/builder/src/$(basename "$dsc")" >/dev/null
  # fakeroot, as Debian's build machines have it: dpkg before 1.22.13 builds
  # the packages as root unless debian/control says otherwise.
  inRoot apt-get install -y -q --no-install-recommends lintian fakeroot >/dev/null
  asBuilder "cd src && dpkg-source -x $(basename "$dsc") tree >/dev/null && cd tree && dpkg-buildpackage -us -uc 2>&1" |
    tee "$out/build.log" | grep -E '^(dpkg-|dh |   dh_|[0-9]+% tests passed|Total Test time|.*\*\*\*Skipped|.*\*\*\*Failed|.*warning:)' || true
  # What the build left, largest first: no folder beyond the build's own size.
  du -xh --max-depth=2 "$root/home/builder/src/tree" | sort -rh | head -n 6 | sed "s|$root/home/builder/src/||"
  changes=$(ls "$root"/home/builder/src/*.changes 2>/dev/null | head -n 1)
  [ -n "$changes" ] || { echo "debian-chroot: the build failed; its log is $out/build.log" >&2; exit 1; }
  dcmd cp "$changes" "$out/"
  cp "$root"/home/builder/src/*.buildinfo "$out/" 2>/dev/null || true
  inRoot lintian --version
  cp -r "$out" "$root/tmp/out"
  inRoot lintian -EvIL +pedantic --fail-on error,warning "/tmp/out/$(basename "$changes")"
  ;;
autopkgtest)
  [ $# -ge 2 ] || usage
  args=()
  for f in "$@"; do args+=("$(realpath "$f")"); done
  # autopkgtest's chroot runner mounts nothing: /proc and the ptys are fresh()'s.
  fresh
  autopkgtest "${args[@]}" -- chroot "$root"
  ;;
*) usage ;;
esac
