#!/usr/bin/env bash
# Installs a built package the way a player would, in a fresh Debian 12 made
# with debootstrap: `apt install ./gourdfray_*.deb`, then as an ordinary user
# `gourdfray --version`, a headless game and `man gourdfray`; then
# `apt remove` and a check that nothing of the package is left. Needs root
# and the network (it downloads a base system from Debian's mirror), so it is
# run by hand, not by the tests.
#
#   tools/check-deb-in-chroot.sh [PACKAGE.deb] [MIRROR]
set -euo pipefail

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(ls -t gourdfray_*.deb 2>/dev/null | head -n 1 || true)
fi
mirror=${2:-http://deb.debian.org/debian}
[ -f "$deb" ] || { echo "check-deb-in-chroot: no package (run make deb first, or name one)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "check-deb-in-chroot: needs root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "check-deb-in-chroot: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

root=$(mktemp -d /tmp/gourdfray-chroot.XXXXXX)
chmod 755 "$root"  # the chroot's / : its users must be able to enter it
cleanup() {
  umount "$root/dev/pts" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

step() { printf '\n=== %s\n' "$*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
as_player() { chroot "$root" /usr/bin/su - player -c "$1"; }
# Every path below the folders a package installs into, to compare before and after.
tree() { { in_root find /usr /etc /opt /var/games -xdev 2>/dev/null || true; } | LC_ALL=C sort; }

step "debootstrap bookworm from $mirror"
debootstrap bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log"; exit 1; }
tail -n 1 "$root.debootstrap.log"
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts" 2>/dev/null || true  # for apt's log; it goes on without
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root useradd --create-home --shell /bin/bash player
in_root apt-get update -qq
# A player's system reads manual pages.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db >/dev/null
before=$(tree)

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" |
  grep -E '^(The following NEW|  |Setting up gourdfray|Unpacking gourdfray)' || true
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' gourdfray
in_root dpkg -L gourdfray >"$root/tmp/files"

step "gourdfray --version (as the user player)"
as_player 'command -v gourdfray; gourdfray --version'

step "a headless game: name, colour, two keys, then the script runs out (status 3)"
as_player 'printf "AMBER\nGREEN\nxx" > bean.keys
  gourdfray --headless --keys bean.keys --dump screens.txt; echo "status $?"
  grep "^screen" screens.txt; sed -n "/^screen 4 /,/^attributes/p" screens.txt | sed -n "3,27p"'

step "a headless game that quits (status 0)"
as_player 'echo QUIT | gourdfray --headless --keys - > /dev/null; echo "status $?"'

step "man gourdfray"
as_player 'MANPAGER=cat MANWIDTH=80 man gourdfray 2>&1 | head -n 40; echo "(man: status ${PIPESTATUS[0]}; $(MANPAGER=cat man gourdfray | wc -l) lines)"'
as_player 'man --warnings -E UTF-8 -l /usr/share/man/man6/gourdfray.6.gz 2>&1 >/dev/null | sed "s/^/man warning: /"'

step "apt remove gourdfray"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q gourdfray | grep -E '^(Removing|The following packages will be REMOVED)' || true
left=0
while IFS= read -r path; do
  if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then echo "left behind: $path"; left=1; fi
done <"$root/tmp/files"
[ -e "$root/usr/share/doc/gourdfray" ] && { echo "left behind: /usr/share/doc/gourdfray"; left=1; }
in_root dpkg-query -W -f='${Package} ${Status}\n' gourdfray 2>&1 || true

step "apt autoremove --purge (the libraries it brought), then compare with before"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >/dev/null
after=$(tree)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") || true
  left=1
fi
if [ "$left" -eq 0 ]; then
  echo "nothing left behind: every file of the package is gone, and /usr /etc /opt /var/games hold the same paths as before the install"
else
  echo "FAILED: something was left behind" >&2
  exit 1
fi
