#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pelomar need, skipping those
# already present so that a second run takes no time; with --run first, only those that
# building and running need. Packages named as arguments are installed too (tools that only
# one script needs).
set -euo pipefail

# Building the program and running it.
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  qt6-base-dev qt6-image-formats-plugins libgl-dev fonts-liberation fonts-ipafont-gothic
  libjpeg62-turbo-dev libdeflate-dev liblcms2-dev libseccomp-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n librsvg2-bin help2man libqt6svg6 qt6-wayland xdg-utils
)
# Testing it: the test libraries, the reference tools, a virtual X server and a Wayland
# compositor, the desktop and package checkers, the cluster tools and the fuzzer's compiler.
test_packages=(
  libpng-dev libgtest-dev libgmock-dev
  libjpeg-turbo-progs pngcheck parallel slurm-wlm munge iproute2
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils xdotool python3 dbus-daemon
  desktop-file-utils libglib2.0-bin appstream imagemagick
  weston file lintian libfuse3-dev fuse3
)
if [ "${1:-}" = "--run" ]; then
  shift
else
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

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

# Debian has no static lcms2; the converter builds one from Debian's source package.
"$(dirname "$0")/fetch-lcms2-source.sh"
