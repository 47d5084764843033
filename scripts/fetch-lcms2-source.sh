#!/usr/bin/env bash
# Debian ships lcms2 only as a shared library, but the converter that travels inside the
# program must not need one, so the build makes its own static lcms2 from Debian's source
# package: the same version as the installed headers, with Debian's patches applied.
# This fetches and unpacks that source into .cache/lcms2-source (the build's default place),
# once per version. It touches no apt setting of the system: the source lists live in a
# private folder built from the system's own package sources.
# usage: scripts/fetch-lcms2-source.sh [target folder]
set -euo pipefail
cd "$(dirname "$0")/.."
target=$(realpath -m "${1:-.cache/lcms2-source}")

package=$(dpkg-query -W -f='${source:Package}' liblcms2-dev)
version=$(dpkg-query -W -f='${source:Version}' liblcms2-dev)
if [ -f "$target/.debian-version" ] && [ "$(cat "$target/.debian-version")" = "$version" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/unpack"

# Every binary package source the system uses, as a source-package source.
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
  sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$work/parts/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -nE 's/^deb[[:space:]]/deb-src /p' "$file" >"$work/parts/$(basename "$file" .list)-src.list"
done
shopt -u nullglob

apt_options=(
  -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts"
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
  -o APT::Sandbox::User="$(id -un)" -qq
)
apt-get "${apt_options[@]}" update
# The installed version first; when the archive has moved on, the one it now has.
(cd "$work/unpack" && { apt-get "${apt_options[@]}" source "$package=$version" ||
  apt-get "${apt_options[@]}" source "$package"; }) >/dev/null

unpacked=$(find "$work/unpack" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -f "$unpacked/src/cmsxform.c" ] || { echo "no lcms2 source came with $package"; exit 1; }
fetched=$(cd "$unpacked" && dpkg-parsechangelog -S Version)
# Keyed on the installed headers' version, so an archive that moved on is not asked again.
echo "$version" >"$unpacked/.debian-version"
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$unpacked" "$target"
echo "lcms2 $fetched source in $target"
