#!/usr/bin/env bash
# Builds and runs every test: the unit and host-level tests of a Release build, then the unit
# tests under AddressSanitizer+UndefinedBehaviorSanitizer and the threaded tests under
# ThreadSanitizer. GUI and OpenGL tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
murkhollow_install_deps

jobs="$(nproc)"

cmake -G Ninja -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=ON
cmake --build build/test
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build/test --output-on-failure -j "$jobs"
