#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are there: installs them when
# run as root, otherwise says which apt-get line to run.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libvterm-dev tmux)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "gourdfray needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  echo "then run make again." >&2
  exit 1
fi
