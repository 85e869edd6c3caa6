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
    zlib1g-dev libsparsehash-dev nettle-dev liblz4-dev libxxhash-dev liblzma-dev libgc-dev
    rapidjson-dev libbz2-dev libpugixml-dev
    # the engine's system heap under operator new and the labelled allocators
    libmimalloc-dev
    # textures module: image resampling, JPEG codec (PNG comes with the platform kit's libpng-dev)
    libstb-dev libjpeg-dev libtinyexr-dev libastcenc-dev
    # physics kit stand-in
    libbullet-dev
    # peer-networking kit stand-in
    libenet-dev
    # test-data generators
    python3
    # platform kit: window, events and GLES through Mesa's EGL; windowed tests under Xvfb
    # (libopengl-dev: the desktop GL functions the ES library lacks, for renderer 17;
    # libx11-dev, libxext-dev: the window's shared-image present of software-drawn frames)
    libsdl2-dev libegl-dev libgles-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri libpng-dev xvfb xauth x11-apps
    libx11-dev libxext-dev
    # text: FreeType faces, fontconfig font lookup, the fonts the tests and the built-in font use
    libfreetype-dev libfontconfig-dev fonts-dejavu-core
    # platform web requests (libssl-dev: the loopback test server's https, for the
    # certificate tests)
    libcurl4-openssl-dev libssl-dev
    # audio kit: Ogg Vorbis decoding
    libvorbis-dev
    # platform kit's media layer: movies demuxed, decoded and converted by FFmpeg
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
    # fuzz targets: clang and its libFuzzer and sanitizer runtimes
    clang-14 libclang-rt-14-dev llvm-14
    # the format check of the test command (scripts/check-format.sh)
    clang-format-14
)

# Wanted but not required: the build falls back without them. mold links the
# test executables several times faster than the default linker; lld is the
# fallback when mold is not packaged. util-linux brings taskset for
# scripts/ci-time.sh.
OPTIONAL_PACKAGES=(mold lld util-linux)

missing_from() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

mapfile -t missing < <(missing_from "${PACKAGES[@]}")
mapfile -t missing_optional < <(missing_from "${OPTIONAL_PACKAGES[@]}")

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
for package in "${missing_optional[@]}"; do
    $SUDO apt-get install -y --no-install-recommends "$package" ||
        echo "install-deps.sh: optional package $package not installed; the build falls back without it" >&2
done
