#!/usr/bin/env bash
# Installs what building and running need and is missing, builds Pelomar and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
# The tests are scripts/test.sh's business: without them no test library is needed.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build
exec build/bin/pelomar
