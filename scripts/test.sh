#!/usr/bin/env bash
# Installs what is missing, builds Pelomar with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELOMAR_WERROR=ON
cmake --build build-ci
ctest --test-dir build-ci --output-on-failure -j2 --timeout 600

# The real window must come up on a real X server.
scripts/xvfb-smoke.sh build-ci/bin/pelomar
