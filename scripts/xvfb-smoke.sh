#!/usr/bin/env bash
# Starts the real program on a virtual X server, waits for its window titled "Pelomar",
# then closes the window the way a person would and checks that the program ended cleanly.
set -euo pipefail
exe=$(readlink -f "$1")
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "xvfb-smoke: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=:$(head -n1 "$work/display")

# A private settings folder, so the check never touches the user's own choices.
export XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$HOME/Desktop"
unset QT_QPA_PLATFORM

"$exe" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --name '^Pelomar$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "xvfb-smoke: no window titled Pelomar appeared"; cat "$work/app.log"; kill "$app_pid" || true; exit 1
fi
echo "xvfb-smoke: window $window titled Pelomar is up"
python3 "$(dirname "$0")/x11-close-window.py" "$window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "xvfb-smoke: program did not end after its window was closed"; kill "$app_pid"; exit 1
fi
wait "$app_pid" && echo "xvfb-smoke: program ended cleanly" || { echo "xvfb-smoke: exit status $?"; cat "$work/app.log"; exit 1; }
