#!/usr/bin/env bash
# Cold start time of the window: from starting the program to its window "Pelomar" being
# mapped on a virtual X server. Prints each run and the median.
# usage: bench/startup-time.sh [path/to/pelomar] [runs]
set -euo pipefail
exe=$(readlink -f "${1:-build/bin/pelomar}")
runs=${2:-5}
work=$(mktemp -d)
display=:$((150 + RANDOM % 50))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$HOME/Desktop"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

times=()
for i in $(seq "$runs"); do
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  start=$(date +%s%N)
  "$exe" >"$work/app-$i.log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^Pelomar\$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window came up:"; cat "$work/app-$i.log"; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  times+=("$ms")
  echo "run $i: ${ms} ms"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
echo "median of $runs: ${median} ms"
