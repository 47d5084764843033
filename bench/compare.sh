#!/usr/bin/env bash
# Converts every JPEG of DIR, one process per file, with pelomar-convert and with other tools,
# all in one run, and prints wall seconds, CPU seconds, peak memory and total PNG bytes for
# each, with ratios to pelomar-convert at its default level.
#
# usage: bench/compare.sh DIR
#   PELOMAR_CONVERT=path/to/pelomar-convert picks the binary (default: build-conv, build-ci or
#   build under the repository root, the first that has one)
#   RUNS=n repeats each tool n times and keeps its fastest run (default 1)
#   TOOLS="djpeg_decode ours_default ..." runs only these (the goal lines need all of them)
#
# The other tools come from Debian packages, installed here when missing.
set -euo pipefail

dir=${1:?usage: compare.sh DIR}
runs=${RUNS:-1}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

convert_bin=${PELOMAR_CONVERT:-}
if [ -z "$convert_bin" ]; then
  for b in build-conv build-ci build; do
    if [ -x "$root/$b/bin/pelomar-convert" ]; then convert_bin=$root/$b/bin/pelomar-convert; break; fi
  done
fi
if [ -z "$convert_bin" ] || [ ! -x "$convert_bin" ]; then
  echo "compare.sh: build pelomar-convert first, or set PELOMAR_CONVERT" >&2
  exit 2
fi

peers=(imagemagick graphicsmagick libvips-tools python3-pil netpbm libjpeg-turbo-progs time)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mapfile -t files < <(find "$dir" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
if ((${#files[@]} == 0)); then
  echo "compare.sh: no JPEG files in $dir" >&2
  exit 2
fi
pixels=0
for f in "${files[@]}"; do
  read -r w h < <(identify -format '%w %h\n' "$f" | head -1)
  pixels=$((pixels + w * h))
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/out"

# Each tool is one shell function taking SOURCE DESTINATION; it runs once per file.
ours_fast() { "$convert_bin" -out png --level fast -o "$out" "$1"; }
ours_default() { "$convert_bin" -out png -o "$out" "$1"; }
ours_best() { "$convert_bin" -out png --level best -o "$out" "$1"; }
djpeg_decode() { djpeg -ppm -outfile /dev/null "$1"; }
imagemagick() { convert "$1" "$2"; }
graphicsmagick() { gm convert "$1" "$2"; }
vips_copy() { vips copy "$1" "$2"; }
pillow() { /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$1" "$2"; }
djpeg_pnmtopng() { djpeg -ppm "$1" | pnmtopng > "$2" 2>/dev/null; }
export -f ours_fast ours_default ours_best djpeg_decode imagemagick graphicsmagick vips_copy pillow djpeg_pnmtopng
export convert_bin out

tools=(djpeg_decode ours_fast ours_default ours_best djpeg_pnmtopng pillow imagemagick graphicsmagick vips_copy)
if [ -n "${TOOLS:-}" ]; then read -r -a tools <<< "$TOOLS"; fi
declare -A wall cpu mem bytes
for tool in "${tools[@]}"; do
  best_wall=""
  for ((r = 0; r < runs; r++)); do
    rm -rf "$out" && mkdir -p "$out"
    printf '%s\0' "${files[@]}" > "$work/list"
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" bash -c '
      while IFS= read -r -d "" f; do
        b=$(basename "$f"); '"$tool"' "$f" "$out/${b%.*}.png"
      done < "'"$work/list"'"'
    read -r e u s m < "$work/time"
    if [ -z "$best_wall" ] || awk "BEGIN{exit !($e < $best_wall)}"; then
      best_wall=$e
      wall[$tool]=$e
      cpu[$tool]=$(awk "BEGIN{printf \"%.2f\", $u + $s}")
      mem[$tool]=$(awk "BEGIN{printf \"%.1f\", $m / 1024}")
      bytes[$tool]=$(find "$out" -name '*.png' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    fi
  done
done

echo "pelomar-convert benchmark: ${#files[@]} files, $(awk "BEGIN{printf \"%.1f\", $pixels / 1e6}") megapixels, $(nproc) cores, best of $runs run(s)"
echo "binary: $convert_bin"
printf '%-16s %8s %8s %9s %12s %9s %9s %9s %9s\n' tool "wall s" "cpu s" "peak MB" "PNG bytes" "wall/us" "cpu/us" "mem/us" "bytes/us"
ref=ours_default
for tool in "${tools[@]}"; do
  awk -v t="$tool" -v w="${wall[$tool]}" -v c="${cpu[$tool]}" -v m="${mem[$tool]}" -v b="${bytes[$tool]}" \
      -v rw="${wall[$ref]}" -v rc="${cpu[$ref]}" -v rm="${mem[$ref]}" -v rb="${bytes[$ref]}" 'BEGIN {
    printf "%-16s %8.2f %8.2f %9.1f %12d %9.2f %9.2f %9.2f %9s\n", t, w, c, m, b, w / rw, c / rc, m / rm,
           (b > 0 ? sprintf("%.3f", b / rb) : "-")
  }'
done

for t in djpeg_decode ours_default ours_best djpeg_pnmtopng pillow imagemagick graphicsmagick vips_copy; do
  [ -n "${wall[$t]:-}" ] || exit 0
done
echo
echo "goals:"
awk -v w="${wall[ours_default]}" -v d="${wall[djpeg_decode]}" 'BEGIN {
  printf "  default wall / djpeg decode wall = %.2f (goal <= 1.6)\n", w / d }'
awk -v b="${bytes[ours_default]}" -v p="${bytes[djpeg_pnmtopng]}" 'BEGIN {
  printf "  default bytes / djpeg|pnmtopng bytes = %.3f (goal <= 1.04)\n", b / p }'
smallest_peer=""
for tool in djpeg_pnmtopng pillow imagemagick graphicsmagick vips_copy; do
  if [ -z "$smallest_peer" ] || ((bytes[$tool] < bytes[$smallest_peer])); then smallest_peer=$tool; fi
done
awk -v b="${bytes[ours_best]}" -v p="${bytes[$smallest_peer]}" -v t="$smallest_peer" 'BEGIN {
  printf "  best bytes / smallest peer (%s) = %.3f (goal < 1)\n", t, b / p }'
awk -v m="${mem[ours_default]}" -v i="${mem[imagemagick]}" 'BEGIN {
  printf "  default peak memory / ImageMagick peak memory = %.2f (goal <= 0.5)\n", m / i }'
