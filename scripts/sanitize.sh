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
# Qt and fontconfig are not instrumented and keep some caches until exit; the suppressions
# name only their libraries, so a leak in our own code is still reported.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
