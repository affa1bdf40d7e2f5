#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Sourced by build.sh and test.sh.
set -euo pipefail

MURKHOLLOW_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source fst-dev
    libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcb1-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxtst-dev
    libgl-dev libglu1-mesa-dev libpng-dev libjpeg-dev
    libvorbis-dev libflac-dev libogg-dev
    libgtest-dev libgmock-dev
    libbenchmark-dev libfftw3-dev libzita-convolver-dev
    xvfb xauth libgl1-mesa-dri
)

murkhollow_install_deps()
{
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    local missing=()
    for p in "${MURKHOLLOW_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# Object files are shared between clones of the repository and between build folders.
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_NOHASHDIR=1
