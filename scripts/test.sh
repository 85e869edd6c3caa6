#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build/test -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DVELTO_SANITIZE=ON \
    -DVELTO_MALLOC_ALL_LABELS=ON \
    -DVELTO_BUILD_TESTS=ON \
    -DVELTO_BUILD_BENCHMARKS=ON
cmake --build build/test
scripts/fuzz-smoke.sh
cd build/test
ASAN_OPTIONS=detect_stack_use_after_return=0 ctest --output-on-failure -j "$(nproc)" "$@"
