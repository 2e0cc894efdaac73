#!/usr/bin/env bash
# Installs every Debian package OmbrixLinux needs to build, run and test.
# Run as root (or through sudo). Safe to run again: apt-get skips what is present.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  zlib1g-dev nlohmann-json3-dev libsecret-1-dev libglib2.0-dev libssl-dev libxxhash-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth x11-utils x11-apps xdotool
  fonts-jetbrains-mono
  curl wget tar xz-utils gzip zip p7zip-full p7zip
  gnome-keyring dbus dbus-x11 libsecret-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 procps
  liblzma5
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # On a fresh machine a background update may hold the package lock: wait for
  # it (up to ten minutes) instead of failing at once. apt's own progress shows.
  lock=(-o DPkg::Lock::Timeout=600)
  echo "Installing: ${missing[*]}"
  $SUDO apt-get "${lock[@]}" update
  $SUDO apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi
