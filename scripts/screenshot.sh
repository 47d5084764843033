#!/usr/bin/env bash
# Takes the picture of the window that the README shows: the real program on a virtual X
# server, started on a folder of the sample pictures the way a file manager's "Open With" starts
# it, and its window saved alone as a small PNG. The pictures lie in the picture folder of a
# made-up person's home, /home/alex, so the window shows the paths a person would have; that
# home is made for the picture and removed after (an existing /home/alex is never touched).
# usage: scripts/screenshot.sh [--scale N] [--dark] [path/to/pelomar] [picture.png]
#        (defaults: build/bin/pelomar, docs/window.png)
#   --scale N  draws the window at N times its size, as on a high-density screen
#   --dark     gives the program Fusion with a dark palette, as a dark desktop theme does
set -euo pipefail
cd "$(dirname "$0")/.."
scale=1
dark=0
positional=()
while (($#)); do
  case $1 in
    --scale) scale=${2:?--scale needs a number}; shift 2 ;;
    --scale=*) scale=${1#--scale=}; shift ;;
    --dark) dark=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "screenshot: unknown option $1"; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
[[ $scale =~ ^[1-4]$ ]] || { echo "screenshot: --scale takes a whole number from 1 to 4"; exit 2; }
exe=$(readlink -f "${positional[0]:-build/bin/pelomar}")
out=${positional[1]:-docs/window.png}
[ -x "$exe" ] || { echo "screenshot: no program at $exe (build it first)"; exit 1; }
extra=(imagemagick optipng)
((dark)) && extra+=(qt6ct)
scripts/install-deps.sh "${extra[@]}"

person_home=/home/alex
[ -e "$person_home" ] && { echo "screenshot: $person_home exists already; not touching it"; exit 1; }
work=$(mktemp -d -t pelomar.XXXXXX)
cleanup() {
  kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  rm -rf "$work"
  if ((made_home)); then rm -rf "$person_home"; fi
}
made_home=0
trap cleanup EXIT
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo mkdir -p "$person_home"
made_home=1
$sudo chown "$(id -u):$(id -g)" "$person_home"

Xvfb -displayfd 3 -screen 0 "$((1024 * scale))x$((768 * scale))x24" -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR
((scale > 1)) && export QT_SCALE_FACTOR=$scale

# The samples in a picture folder and an output folder already chosen, so the picture shows a
# list about to be converted and never the user's own files or settings.
export HOME=$person_home XDG_CONFIG_HOME=$person_home/.config
photos=$HOME/Pictures/Holiday
mkdir -p "$HOME/Desktop" "$photos" "$XDG_CONFIG_HOME/Kelvarin"
cp "$(dirname "$exe")"/Samples/*.jpg "$photos/"
printf '[Pelomar]\nText2=%s/Pictures/PNG/\n' "$HOME" >"$XDG_CONFIG_HOME/Kelvarin/Pelomar.conf"
if ((dark)); then
  # qt6ct is how a desktop outside KDE hands Qt programs a style and a palette.
  mkdir -p "$XDG_CONFIG_HOME/qt6ct"
  printf '[Appearance]\nstyle=Fusion\ncustom_palette=true\ncolor_scheme_path=%s\n' \
    /usr/share/qt6ct/colors/darker.conf >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
  export QT_QPA_PLATFORMTHEME=qt6ct
fi

(cd "$HOME" && exec "$exe" "$photos") >"$work/app.log" 2>&1 &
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
