#!/usr/bin/env bash
# Installs the dependencies, builds the plug-ins in Release and installs them to ~/.vst3 and ~/.vst.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
murkhollow_install_deps

cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=OFF
cmake --build build/release --target install_plugins
echo "Installed: ~/.vst3/ZEF Murkhollow.vst3 and ~/.vst/ZEF Murkhollow.so"
