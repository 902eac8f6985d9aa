#!/usr/bin/env bash
# Installs a built package the way a player would, in a fresh Debian 12 made
# with debootstrap: `apt install ./gourdfray_*.deb` typed in a terminal (a
# tmux pane), with apt's Recommends, answering its one question with Y; any
# other question (a debconf dialog) fails the check. Then as an ordinary
# user `gourdfray --version`, a headless game, one that draws its screens
# with the window's font, and `man gourdfray`; then `apt remove` and a check
# that nothing of the package is left. Needs root, debootstrap, tmux and the
# network (it downloads a base system from Debian's mirror), so it is run by
# hand, not by the tests.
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
"$(dirname "$0")/setup-debian.sh" chroot

root=$(mktemp -d /tmp/gourdfray-chroot.XXXXXX)
chmod 755 "$root"  # the chroot's / : its users must be able to enter it
socket=gourdfray-chroot-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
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
# The terminal apt runs in is a pseudo-terminal of the tmux below.
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root useradd --create-home --shell /bin/bash player
in_root apt-get update -qq
# A player's system reads manual pages.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db >/dev/null
before=$(tree)
packagesBefore=$(in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort)

step "apt install ./$(basename "$deb"), typed in a terminal"
cp "$deb" "$root/tmp/"
screen=$root/tmp/apt-screens.txt
tmux -L "$socket" new-session -d -x 100 -y 30 \
  "chroot '$root' /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=xterm \
     sh -c 'cd /tmp && apt install ./$(basename "$deb"); echo \$? > /tmp/apt.status; sleep 2'"
answered=0
dialog=0
for _ in $(seq 1 1800); do
  [ -f "$root/tmp/apt.status" ] && break
  pane=$(tmux -L "$socket" capture-pane -p 2>/dev/null || true)
  if [ "$answered" -eq 0 ] && grep -q 'Do you want to continue? \[Y/n\]' <<<"$pane"; then
    printf '%s\n' "$pane" | grep -E 'newly installed|NEW packages|Need to get' || true
    tmux -L "$socket" send-keys Y Enter
    answered=1
  fi
  # debconf's dialogs: whiptail's frame and its "Package configuration" title.
  if grep -qE 'Package configuration|Configuring [a-z0-9.+-]+|[┌┐└┘]' <<<"$pane"; then
    dialog=1
    printf '%s\n' "$pane" >"$screen"
    break
  fi
  sleep 0.5
done
if [ "$dialog" -eq 1 ]; then
  echo "FAILED: the install asked a question:" >&2
  cat "$screen" >&2
  exit 1
fi
[ -f "$root/tmp/apt.status" ] || { echo "FAILED: apt did not finish in 15 minutes" >&2; exit 1; }
[ "$(cat "$root/tmp/apt.status")" = 0 ] || { echo "FAILED: apt install ended with status $(cat "$root/tmp/apt.status")" >&2; exit 1; }
echo "apt install asked only its Y/n and ended with status 0; no dialog was shown"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' gourdfray
in_root dpkg -L gourdfray >"$root/tmp/files"
if in_root dpkg-query -W -f='${Status}\n' console-data 2>/dev/null | grep -q 'install ok'; then
  echo "FAILED: console-data came with the package" >&2
  exit 1
fi
echo "console-data is not installed: the window's font is the package's own"

step "gourdfray --version (as the user player)"
as_player 'command -v gourdfray; gourdfray --version'

step "a headless game: name, colour, two keys, then the script runs out (status 3)"
as_player 'printf "AMBER\nGREEN\nxx" > bean.keys
  gourdfray --headless --keys bean.keys --dump screens.txt; echo "status $?"
  grep "^screen" screens.txt; sed -n "/^screen 4 /,/^attributes/p" screens.txt | sed -n "3,27p"'

step "a headless game that quits (status 0)"
as_player 'echo QUIT | gourdfray --headless --keys - > /dev/null; echo "status $?"'

step "a headless game drawn with the window's font (--png)"
as_player 'echo QUIT | gourdfray --headless --keys - --png shots > /dev/null; echo "status $?"; ls shots'
[ -s "$root/home/player/shots/screen-0001.png" ] || { echo "FAILED: no picture: the font did not load" >&2; exit 1; }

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
# apt keeps what a package of the base system recommends (dbus, say), even
# when it came with the game's libraries: those are apt's to keep, not the
# game's leftovers. They are named, then purged, so that what remains is
# compared with the system as it was.
kept=$(comm -13 <(echo "$packagesBefore") <(in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort) | tr '\n' ' ')
if [ -n "$kept" ]; then
  echo "kept by apt (the base system recommends them, or what they need): $kept"
  # shellcheck disable=SC2086
  in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $kept >/dev/null
  in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >/dev/null
fi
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
