#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the player need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # libraries
    zlib1g-dev libsparsehash-dev nettle-dev liblz4-dev liblzma-dev libgc-dev
    # test-data generators
    python3
    # platform kit: window, events and GLES through Mesa's EGL; windowed tests under Xvfb
    libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev xvfb xauth
)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
