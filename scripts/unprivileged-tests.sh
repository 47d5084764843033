#!/usr/bin/env bash
# Root ignores file modes, so the tests about unreadable folders, read-only files and settings
# that cannot be written skip themselves under root. When CI runs as root, this runs the core
# and window tests once more as an ordinary user, where those denials are real.
# usage: scripts/unprivileged-tests.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the denial tests already ran"
  exit 0
fi
user=nobody
if ! id -u "$user" >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
  echo "skipped: no user $user or no setpriv on this machine"
  exit 0
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
if ! setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$build/bin/pelomar_core_tests"; then
  echo "skipped: $user cannot reach $build (a folder on the way is private)"
  exit 0
fi
scratch=$(mktemp -d)
chown "$uid:$gid" "$scratch"
trap 'rm -rf "$scratch"' EXIT
for program in pelomar_core_tests pelomar_gui_tests; do
  echo "--- $program as $user"
  env -i PATH="$PATH" HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" \
    QT_QPA_PLATFORM=offscreen \
    setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    "$build/bin/$program" --gtest_brief=1
done
