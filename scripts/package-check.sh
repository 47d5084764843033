#!/usr/bin/env bash
# Builds both Debian packages from BUILD_DIR, installs them on this machine, uses them from the
# system's own folders, removes and purges them (nothing of theirs may stay), and has lintian
# check them with every tag shown (-I --pedantic): any error or warning that the packages' own
# overrides (resources/debian/*.lintian-overrides) do not give a reason for, or any hardening
# tag, fails. This machine's own copies, if installed before, are left alone.
#
#   scripts/package-check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: package-check.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
window=$(ls "$work"/pelomar_*.deb)
converter=$(ls "$work"/pelomar-convert_*.deb)
for deb in "$window" "$converter"; do
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  dpkg-deb --field "$deb" Depends Recommends Suggests
done
# The converter's package is for machines without a desktop: nothing graphical may come in.
if dpkg-deb --field "$converter" Depends | grep -Eq 'qt|libx|libgl'; then
  echo "pelomar-convert depends on graphical libraries"; exit 1
fi
for package in pelomar pelomar-convert; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "$package is already installed here: not installing the package over it"; exit 1
  fi
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
status=0
# Other work on this machine may install packages meanwhile: only the packages' own names count.
ours() { find /usr /etc -xdev 2>/dev/null | grep -Ei 'pelomar|kelvarin' | sort || true; }
files_before=$(ours)
$sudo dpkg -i "$converter"
(
  set -e
  cp "$build"/bin/Samples/city-night.jpg "$work/"
  # Only the converter is installed: it works with nothing of the window's package.
  pelomar-convert -out png -o "$work/out" "$work/city-night.jpg"
  pngcheck -q "$work/out/city-night.png"
  echo "installed pelomar-convert wrote $(stat -c %s "$work/out/city-night.png") bytes"
  [ -f /usr/share/pelomar-convert/convert-array.sbatch ]
  ! command -v pelomar >/dev/null
) || { echo "the converter's package alone does not work"; status=1; }
$sudo dpkg -i "$window"
(
  set -e
  version=$(dpkg-deb --field "$window" Version)
  [ "$(pelomar --version)" = "pelomar ${version%-*}" ]
  pelomar --version
  desktop-file-validate /usr/share/applications/io.github.kelvarin.Pelomar.desktop
  appstreamcli validate --pedantic --no-net /usr/share/metainfo/io.github.kelvarin.Pelomar.metainfo.xml
) || { echo "the window's package does not work"; status=1; }
$sudo dpkg -r pelomar pelomar-convert
$sudo dpkg -P pelomar pelomar-convert
files_after=$(ours)
if [ "$files_before" != "$files_after" ]; then
  echo "installing and purging the packages changed these files:"
  diff <(echo "$files_before") <(echo "$files_after") || true
  status=1
fi
! command -v pelomar-convert >/dev/null || { echo "pelomar-convert is still installed"; status=1; }

lintian -I --pedantic --show-overrides --fail-on none "$window" "$converter" | tee "$work/lintian.log"
if grep -q '^[EW]: ' "$work/lintian.log"; then
  echo "lintian found errors or warnings"; status=1
fi
if grep -Eq '^[EWIP]: [^ ]+ hardening-' "$work/lintian.log"; then
  echo "lintian found a binary built without hardening"; status=1
fi
exit $status
