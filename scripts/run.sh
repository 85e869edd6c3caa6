#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs what the
# engine can run today. The player does not exist yet: until it does, this runs
# the allocator benchmark, which exercises the engine's memory manager.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" \
    -DVELTO_BUILD_TESTS=OFF \
    -DVELTO_BUILD_BENCHMARKS=ON
cmake --build build/release
exec build/release/Benchmarks/MemoryBenchmarks "$@"
