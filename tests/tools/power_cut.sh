#!/usr/bin/env bash
# A power cut right after a run: converts JPEGs into an ext4 disk image on a loop device, copies
# the image at once, without a sync (what the disk holds is what a power cut would leave), and
# checks the copy: every PNG that has a name there must be whole. A run that named its results
# before their bytes reached the disk leaves empty PNGs that a later run with skip would keep.
#
# usage: power_cut.sh PELOMAR_CONVERT FOLDER   (every *.jpg of FOLDER is converted)
# Exits 77 (skipped) where loop devices cannot be had (not root, or a container without them).
set -euo pipefail
convert=${1:?usage: power_cut.sh PELOMAR_CONVERT FOLDER}
folder=${2:?usage: power_cut.sh PELOMAR_CONVERT FOLDER}
set -- "$folder"/*.jpg
[ -e "$1" ] || { echo "power_cut.sh: no JPEGs in $folder"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "power_cut.sh: needs root for a loop device"; exit 77; }
command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null ||
  { echo "power_cut.sh: no losetup or mkfs.ext4"; exit 77; }

work=$(mktemp -d)
loop= copyloop=
cleanup() {
  umount "$work/mnt" 2>/dev/null || true
  umount "$work/after" 2>/dev/null || true
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  [ -n "$copyloop" ] && losetup -d "$copyloop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/mnt" "$work/after" "$work/in"
truncate -s 256M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
loop=$(losetup -f --show "$work/disk.img" 2>/dev/null) || { echo "power_cut.sh: no loop device"; exit 77; }
# The journal commits every second: two seconds after the run the names it gave are on disk, as
# they are some seconds after a run with the default interval.
mount -o commit=1 "$loop" "$work/mnt" 2>/dev/null ||
  { echo "power_cut.sh: cannot mount a loop device"; exit 77; }
i=0
for jpeg in "$@"; do cp "$jpeg" "$work/in/p$i.jpg"; i=$((i + 1)); done
# The sources are written before the run, so that only the results can be missing.
sync
mkdir "$work/mnt/out"
"$convert" -out png -o "$work/mnt/out" -j 2 "$work"/in/*.jpg
sleep 2
# The disk as it is this moment: the loop device's own cache is bypassed with O_DIRECT.
dd if="$loop" of="$work/copy.img" bs=1M iflag=direct status=none
copyloop=$(losetup -f --show "$work/copy.img")
# What the journal holds is replayed, as at the next boot after a power cut.
mount -o ro "$copyloop" "$work/after"
bad=0
count=0
for png in "$work"/after/out/*.png; do
  [ -e "$png" ] || continue
  count=$((count + 1))
  if ! pngcheck -q "$png" >/dev/null 2>&1; then
    echo "after the power cut: $(basename "$png") is not whole ($(stat -c %s "$png") bytes)"
    bad=$((bad + 1))
  fi
done
echo "after the power cut: $count of $# PNGs have a name, $bad of them not whole"
[ "$count" -eq "$#" ] && [ "$bad" -eq 0 ]
