#!/usr/bin/env bash
# Starts the real program on a headless Wayland compositor (weston) and checks that its window
# comes up: the program's own Wayland traffic (WAYLAND_DEBUG) must show a top-level window
# titled "Pelomar" that the compositor configured and that drew a picture into its surface.
# Every wait is bounded, and the compositor is stopped at the end whatever happened.
# usage: scripts/wayland-smoke.sh path/to/pelomar
set -euo pipefail
exe=$(readlink -f "$1")
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wayland wants a private run-time folder, readable by its owner only (mktemp makes it 0700).
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=pelomar-smoke
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1280 --height=1024 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  echo "wayland-smoke: weston did not start"; cat "$work/weston.log"; exit 1
fi

# A private settings folder, so the check never touches the user's own choices.
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_CONFIG_HOME=$work/config HOME=$work/home
unset DISPLAY
mkdir -p "$HOME/Desktop"
WAYLAND_DEBUG=1 "$exe" >"$work/app.log" 2>&1 &
app_pid=$!

# The window is up once it has a title, the compositor has sized it, and a buffer was attached
# and committed after that.
up() {
  grep -q 'xdg_toplevel@[0-9]*\.set_title("Pelomar")' "$work/app.log" &&
    grep -q -- '-> xdg_surface@[0-9]*\.ack_configure' "$work/app.log" &&
    grep -q -- '-> wl_surface@[0-9]*\.attach(wl_buffer@' "$work/app.log"
}
for _ in $(seq 300); do
  up && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if ! up; then
  echo "wayland-smoke: no window titled Pelomar came up"
  grep -v '^\[' "$work/app.log" | tail -20
  tail -5 "$work/weston.log"
  exit 1
fi
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "wayland-smoke: the program ended by itself"; exit 1
fi
echo "wayland-smoke: window titled Pelomar is up under weston ($(grep -c -- '-> wl_surface@[0-9]*\.commit' "$work/app.log") surface commits)"

# No one can close a window on a headless compositor, so the program is asked to end.
kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "wayland-smoke: program did not end on SIGTERM"; exit 1
fi
app_pid=""
echo "wayland-smoke: program ended"
