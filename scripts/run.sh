#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs the
# player headless ("-batchmode") on the minimal data folder that velto_make_data
# writes (the global settings, no scene yet). The player starts the engine,
# runs its frame phases for 300 display-link ticks (five seconds) and stops;
# nothing is drawn. Extra arguments go to the player (e.g. -trace, -frames N).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The same configuration scripts/test.sh tests (build/release); only the
# programs run here are built.
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 ${VELTO_DEBUG_INFO:--g1} -DNDEBUG" \
    -DVELTO_SANITIZE=OFF \
    -DVELTO_MALLOC_ALL_LABELS=OFF \
    -DVELTO_BUILD_TESTS=ON \
    -DVELTO_BUILD_BENCHMARKS=ON
cmake --build build/release --target velto_player_exe velto_make_data

bundle=build/release/player_bundle
build/release/Tools/datafolder/velto_make_data "$bundle"
exec build/release/Classes/velto_player -batchmode -bundle "$bundle" -frames 300 "$@"
