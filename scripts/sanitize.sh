#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test in it. Usage: scripts/sanitize.sh [build folder], default build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}

# -O1 keeps the instrumented build and its test run short without losing useful stacks.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DPELOMAR_SANITIZE=ON -DPELOMAR_FUZZ=ON

# Test discovery runs the test programs during the build, so the options apply from here on.
# Leak checking stays on for everything: Qt, though not instrumented, reports no leak here.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
