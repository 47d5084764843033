#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pelomar need,
# skipping those already present so that a second run takes no time. Packages named as
# arguments are installed too (tools that only one script needs).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev fonts-liberation
  libjpeg62-turbo-dev libdeflate-dev liblcms2-dev libpng-dev libseccomp-dev
  libgtest-dev libgmock-dev
  libjpeg-turbo-progs pngcheck parallel slurm-wlm munge iproute2 help2man
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils xdotool python3
  desktop-file-utils libglib2.0-bin appstream librsvg2-bin libqt6svg6 imagemagick
  weston qt6-wayland dpkg-dev file lintian
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n fonts-ipafont-gothic libfuse3-dev fuse3
  "$@"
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

# Debian has no static lcms2; the converter builds one from Debian's source package.
"$(dirname "$0")/fetch-lcms2-source.sh"
