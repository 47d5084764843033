#!/usr/bin/env bash
# Fuzzes the converter's in-memory path with libFuzzer for a bounded time, starting from the
# seed corpus the project generates, then replays every kept regression input.
# Usage: scripts/fuzz.sh [build folder] ; FUZZ_SECONDS sets the time (default 60).
# A crashing input is copied into tests/fuzz/regressions/ to be committed with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
regressions=tests/fuzz/regressions

# Only the converter library and the fuzz programs are built; configuring still needs the
# whole tree, so clang configures it with the fuzzer's coverage hooks in every object.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELOMAR_SANITIZE=ON -DPELOMAR_FUZZ=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build" --target pelomar_converter_fuzzer pelomar_fuzz_seeds

fuzzer=$build/bin/pelomar_converter_fuzzer
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$build/bin/pelomar_fuzz_seeds" "$work/seeds"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
# New inputs go into the first folder; the seeds are read from the second and never changed.
"$fuzzer" "$work/corpus" "$work/seeds" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -dict=tests/fuzz/jpeg.dict -print_final_stats=1 -artifact_prefix="$work/artifacts/" >"$work/fuzz.log" 2>&1 || status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^Done |^stat::' "$work/fuzz.log" || true
findings=0
for f in "$work"/artifacts/*; do
  [ -e "$f" ] || continue
  cp "$f" "$regressions/"
  echo "finding kept as $regressions/$(basename "$f"): commit it with its fix"
  findings=$((findings + 1))
done
if ((status != 0 || findings != 0)); then
  tail -n 60 "$work/fuzz.log"
  echo "fuzzing failed (exit $status, $findings findings); see $work/fuzz.log"
  exit 1
fi
echo "corpus: $(find "$work/corpus" -type f | wc -l) new inputs, $(du -sb "$work/corpus" | cut -f1) bytes," \
  "beside $(find "$work/seeds" -type f | wc -l) seeds"

mapfile -t kept < <(find "$regressions" -type f ! -name '*.md' | sort)
if ((${#kept[@]})); then
  "$fuzzer" "${kept[@]}" >"$work/replay.log" 2>&1 || { tail -n 60 "$work/replay.log"; exit 1; }
  echo "replayed ${#kept[@]} regression inputs: all handled"
else
  echo "no regression inputs kept yet"
fi
