#!/usr/bin/env bash
# Takes the picture of the window that the README shows: the real program on a virtual X
# server, started on a folder of the sample pictures the way a file manager's "Open With" starts
# it, and its window saved alone as a small PNG.
# usage: scripts/screenshot.sh [path/to/pelomar] [picture.png]   (defaults: build/bin/pelomar,
#        docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(readlink -f "${1:-build/bin/pelomar}")
out=${2:-docs/window.png}
[ -x "$exe" ] || { echo "screenshot: no program at $exe (build it first)"; exit 1; }
scripts/install-deps.sh imagemagick optipng

work=$(mktemp -d -t pelomar.XXXXXX)
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM

# A private home with the samples in a picture folder and an output folder already chosen, so
# the picture shows a list about to be converted and never the user's own files or settings.
export HOME=$work XDG_CONFIG_HOME=$work/.config
photos=$HOME/Pictures/Holiday
mkdir -p "$HOME/Desktop" "$photos" "$XDG_CONFIG_HOME/Kelvarin"
cp "$(dirname "$exe")"/Samples/*.jpg "$photos/"
printf '[Pelomar]\nText2=%s/Pictures/PNG/\n' "$HOME" >"$XDG_CONFIG_HOME/Kelvarin/Pelomar.conf"

"$exe" "$photos" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Pelomar$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "screenshot: the program ended:"; cat "$work/app.log"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: no window titled Pelomar appeared"; exit 1; }
# The folder's pictures enter the list just after the window is shown.
sleep 1

mkdir -p "$(dirname "$out")"
import -window "$window" "$work/window.png"
optipng -quiet -o5 -strip all "$work/window.png"
cp "$work/window.png" "$out"
echo "screenshot: $out ($(identify -format '%w x %h' "$out"), $(stat -c %s "$out") bytes)"
