#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pelomar need,
# skipping those already present so that a second run takes no time.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev fonts-liberation
  libjpeg62-turbo-dev libdeflate-dev liblcms2-dev libpng-dev libseccomp-dev
  libgtest-dev libgmock-dev
  libjpeg-turbo-progs pngcheck parallel
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
