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
    # fuzz targets: clang and its libFuzzer and sanitizer runtimes
    clang-14 libclang-rt-14-dev llvm-14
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
