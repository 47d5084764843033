#!/usr/bin/env bash
# Drives pelomar-convert with GNU parallel over a few hundred small JPEGs, the two ways the
# README's "Many machines" section shows, with this machine standing in for the remote ones
# (--sshlogin ":" is GNU parallel's name for the local machine), and checks every PNG: there,
# valid for pngcheck, and holding exactly the pixels that djpeg decodes from its JPEG.
#
# usage: scripts/parallel-check.sh PELOMAR_CONVERT [COUNT]   (COUNT defaults to 300)
# Exit status 77 when a tool it needs is missing, so that ctest reports it as skipped.
set -euo pipefail

converter=$(readlink -f "${1:?usage: parallel-check.sh PELOMAR_CONVERT [COUNT]}")
count=${2:-300}

for tool in parallel cjpeg djpeg pngcheck python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# moreutils has a program of the same name that takes other options.
parallel --version 2>/dev/null | head -n1 | grep -q "GNU parallel" ||
  { echo "skipped: parallel is not GNU parallel"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in/with space" "$work/in/deeper/still" "$work/out"

# Small JPEGs of 30 sizes and qualities under many names, some with spaces, in a few folders.
python3 - "$work/in" "$count" <<'EOF'
import os, random, shutil, subprocess, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
folders = ["", "with space", os.path.join("deeper", "still")]
made = []
for i in range(count):
    name = f"photo {i}.jpg" if i % 4 == 0 else f"p{i}.jpg"
    path = os.path.join(root, folders[i % 3], name)
    if i < 30:
        width, height = 8 + rng.randrange(90), 8 + rng.randrange(70)
        pixels = bytes((x * 3 + y * 5 + c * 80 + rng.randrange(40)) & 255
                       for y in range(height) for x in range(width) for c in range(3))
        ppm = b"P6\n%d %d\n255\n" % (width, height) + pixels
        with open(path, "wb") as out:
            subprocess.run(["cjpeg", "-quality", str(60 + i)], input=ppm, stdout=out, check=True)
        made.append(path)
    else:
        shutil.copyfile(made[i % len(made)], path)
EOF

# Checks the results of both runs: each JPEG has a PNG beside it and one at its own path below
# out/, pngcheck accepts every PNG, and each holds exactly the pixels that djpeg decodes from
# its JPEG.
verify() {
  local missing=0 jpeg base made
  : >"$work/pairs"
  while IFS= read -r -d '' jpeg; do
    base=${jpeg#"$work/in/"}
    base=${base%.jpg}
    for png in "${jpeg%.jpg}.png" "$work/out/$base.png"; do
      [ -f "$png" ] || { echo "no PNG for $jpeg at $png"; missing=$((missing + 1)); }
    done
    printf '%s\t%s\t%s\n' "$jpeg" "${jpeg%.jpg}.png" "$work/out/$base.png" >>"$work/pairs"
  done < <(find "$work/in" -name '*.jpg' -print0)
  [ "$missing" -eq 0 ] || return 1
  made=$(find "$work" -name '*.png' | wc -l)
  [ "$made" -eq $((2 * count)) ] || { echo "$made PNG files for $count JPEGs converted twice"; return 1; }
  find "$work" -name '*.png' -print0 | xargs -0 pngcheck -q >/dev/null ||
    { echo "pngcheck rejects:"; find "$work" -name '*.png' -print0 | xargs -0 pngcheck -q; return 1; }
  python3 "$(dirname "$0")/png-equals-djpeg.py" "$work/pairs"
}

seconds_since() { python3 -c "import sys, time; print(f'{time.time() - float(sys.argv[1]):.1f}')" "$1"; }

# One: GNU parallel hands each job as many paths as a command line holds (-X); each result
# lands beside its JPEG. -q keeps every path one argument on the far side of ssh as well.
start=$(date +%s.%N)
status=0
find "$work/in" -name '*.jpg' -print0 |
  parallel -0 -q --will-cite --sshlogin 2/: -X "$converter" -out png -j 1 -- 2>"$work/errors" || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/errors" ] || { echo "paths per job: status $status"; cat "$work/errors"; exit 1; }
per_job=$(seconds_since "$start")

# Two: GNU parallel hands each job a block of the list on its standard input (--pipe), which
# the converter reads with --files-from -; the results go into a copy of the folder tree, and a
# PNG already there is left alone.
by_lists() {
  find "$work/in" -name '*.jpg' -print0 |
    parallel -q --will-cite --sshlogin 2/: --pipe --recend '\0' -N 40 \
      "$converter" -out png -j 1 -o "$work/out" --keep-tree "$work/in" --existing skip \
      -0 --files-from - 2>"$work/errors" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/errors" ] || { echo "lists per job: status $status"; cat "$work/errors"; exit 1; }
}
start=$(date +%s.%N)
by_lists
per_list=$(seconds_since "$start")

verify

# The same command again after some results were lost: only those are converted again.
inodes() { find "$work/out" -name '*.png' -printf '%P %i\n' | sort; }
find "$work/out" -name 'p1*.png' -delete
before=$(inodes)
by_lists
again=$(comm -13 <(echo "$before") <(inodes) | wc -l)
kept=$(comm -12 <(echo "$before") <(inodes) | wc -l)
[ "$((again + kept))" -eq "$count" ] && [ "$kept" -eq "$(echo "$before" | grep -c .)" ] ||
  { echo "started again: $again converted, $kept left alone, of $count"; exit 1; }
verify
echo "GNU parallel: $count JPEGs converted two ways (paths per job ${per_job} s, lists per job" \
     "${per_list} s); every PNG is valid and holds djpeg's pixels; started again," \
     "$again converted, $kept left alone"
