#!/usr/bin/env bash
# Configures and builds the fuzz targets and their seed corpora with clang in
# build/fuzz (every library instrumented for coverage, ASan and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
if [ ! -f build/fuzz/CMakeCache.txt ]; then
    cmake -S . -B build/fuzz -G Ninja \
        -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
        -DVELTO_FUZZ=ON \
        -DVELTO_MALLOC_ALL_LABELS=ON \
        -DVELTO_BUILD_TESTS=OFF \
        ${VELTO_EXTRA_CMAKE_ARGS:-} >/dev/null
fi
cmake --build build/fuzz -j "${VELTO_FUZZ_BUILD_JOBS:-$(nproc)}" --target velto_fuzz_all
