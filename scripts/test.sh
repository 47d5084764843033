#!/usr/bin/env bash
# Installs what is missing, then checks Pelomar: a warnings-as-errors build with every test, the
# real window on a real X server and on a Wayland compositor, the installed program and its
# Debian package, every test again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# bounded fuzzing run of the converter. Prints how long each stage took at the end, also when
# one fails.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  timings+=("$(printf '%-34s %5d s' "$name" $((SECONDS - start)))")
}
report() {
  echo "=== stage times (total ${SECONDS} s)"
  printf '%s\n' "${timings[@]}"
}
trap report EXIT

stage "install dependencies" scripts/install-deps.sh

# Unformatted C++ fails the test command (scripts/format.sh without --check mends it).
stage "format" scripts/format.sh --check

# PELOMAR_FUZZ adds the seed and regression tests of the converter fuzzer to the plain build.
build_ci() {
  cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELOMAR_WERROR=ON -DPELOMAR_FUZZ=ON
  cmake --build build-ci
}
stage "configure and build (-Werror)" build_ci
stage "tests" ctest --test-dir build-ci --output-on-failure -j2 --timeout 600
stage "tests as an ordinary user" scripts/unprivileged-tests.sh build-ci

# The real window must come up on a real X server, and on a Wayland desktop.
stage "window on Xvfb" scripts/xvfb-smoke.sh build-ci/bin/pelomar
stage "window on Wayland" scripts/wayland-smoke.sh build-ci/bin/pelomar

# The installed program folder must work on its own, started through its bin/ link.
install_and_start() {
  local prefix
  prefix=$(mktemp -d)
  cmake --install build-ci --prefix "$prefix" >/dev/null
  local id=io.github.kelvarin.Pelomar
  for file in lib/pelomar/pelomar lib/pelomar/HAND-M.CUR lib/pelomar/drag.ico \
              share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
              share/icons/hicolor/scalable/apps/$id.svg bin/pelomar-convert \
              share/man/man1/pelomar.1 share/man/man1/pelomar-convert.1; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; return 1; }
  done
  for size in 16 22 24 32 48 64 128 256 512; do
    local icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ "$(identify -format '%w %h' "$icon")" = "$size $size" ] || { echo "no $size pixel icon"; return 1; }
  done
  ls "$prefix"/lib/pelomar/Samples/*.jpg >/dev/null
  # The converter on the PATH works on its own, and each manual page is its program's.
  mkdir "$prefix/converted"
  PATH=$prefix/bin:$PATH pelomar-convert -out png -o "$prefix/converted" \
    "$prefix"/lib/pelomar/Samples/city-night.jpg
  [ -s "$prefix/converted/city-night.png" ] || { echo "the installed converter made nothing"; return 1; }
  for program in pelomar pelomar-convert; do
    grep -q "^\.TH ${program^^} \"1\"" "$prefix/share/man/man1/$program.1" &&
      grep -q '^\\fB\\-h\\fR, \\fB\\-\\-help\\fR' "$prefix/share/man/man1/$program.1" ||
      { echo "share/man/man1/$program.1 is not the manual page of $program"; return 1; }
  done
  # The desktop entry and the software centre's entry must be valid. The desktop entry makes
  # file managers offer the program for JPEGs (GIO reads the same entries as the desktop's file
  # managers) but must not claim folders, or `gio open FOLDER` would start it; Dolphin offers
  # folders through the service menu.
  desktop-file-validate "$prefix/share/applications/$id.desktop"
  appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$id.metainfo.xml"
  local gio_env=(PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share XDG_DATA_HOME=$prefix/no-user-data)
  env "${gio_env[@]}" gio mime image/jpeg | grep "$id.desktop" >/dev/null ||
    { echo "pelomar is not offered for image/jpeg"; return 1; }
  ! env "${gio_env[@]}" gio mime inode/directory | grep "$id.desktop" ||
    { echo "pelomar claims folders"; return 1; }
  scripts/check-service-menu.sh "$prefix/share/kio/servicemenus/$id.desktop"
  scripts/xvfb-smoke.sh "$prefix/bin/pelomar"
  rm -rf "$prefix"
}
stage "installed program" install_and_start

# Both Debian packages of the CI build: installed on this machine, used from the system's own
# folders, removed and purged again, and checked by lintian.
stage "Debian packages" scripts/package-check.sh build-ci

stage "sanitizer build and tests" scripts/sanitize.sh build-asan
stage "fuzzing the converter" scripts/fuzz.sh build-fuzz
