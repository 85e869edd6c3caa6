#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs what the
# engine can run today. The player does not exist yet: until it does, this runs
# the allocator benchmark, which exercises the engine's memory manager.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The same configuration scripts/test.sh tests (build/release); only the
# program run here is built.
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" \
    -DVELTO_SANITIZE=OFF \
    -DVELTO_MALLOC_ALL_LABELS=OFF \
    -DVELTO_BUILD_TESTS=ON \
    -DVELTO_BUILD_BENCHMARKS=ON
cmake --build build/release --target MemoryBenchmarks
exec build/release/Benchmarks/MemoryBenchmarks "$@"
