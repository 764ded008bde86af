#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (xdg-utils
# opens the help pages; desktop-file-utils checks the menu entries in the tests; xdotool
# drives the programs on the tests' private X server; readelf, of binutils, reads the
# programs' hardening; qt6-wayland shows the windows in a Wayland session, and weston's
# headless backend is the tests' compositor).
set -euo pipefail
packages=(cmake g++ ninja-build pkg-config libgtest-dev qt6-base-dev libsqlite3-dev
  libgmime-3.0-dev libxcb1-dev libasound2-dev libsndfile1-dev dovecot-pop3d xvfb xauth x11-utils
  imagemagick iproute2 util-linux tzdata clang libclang-rt-14-dev
  xdg-utils desktop-file-utils xdotool binutils qt6-wayland weston)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
