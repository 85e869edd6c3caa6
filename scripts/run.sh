#!/usr/bin/env bash
# Installs what is missing, builds the release configuration, builds the sample
# content from Data/ with velto-content, seeds the run's preferences and plays
# the sample stage with the game's program (tovanix) headless ("-batchmode"):
# the debug window's bot plays the stage on the fake clock (frames of 1/60 s,
# as fast as the machine allows) with a fixed seed, and the run ends when the
# level's end screen shows, with one line giving the result; exit status 0
# only for a won stage. The run keeps its home, preferences and caches under
# build/release/tovanix_run, so it never touches the user's own. Extra
# arguments go to the player (e.g. -trace, -frames N).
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
cmake --build build/release --target tovanix velto-content

run=$PWD/build/release/tovanix_run
rm -rf "$run"
mkdir -p "$run/home"
export HOME=$run/home
export XDG_DATA_HOME=$run/home/data XDG_CACHE_HOME=$run/home/cache XDG_CONFIG_HOME=$run/home/config
export VELTO_LIBRARY_PATH=$run/home/library VELTO_CACHES_PATH=$run/home/caches

content=build/release/Tools/ContentBuilder/velto-content
"$content" build "$run/bundle/Data"
"$content" seed "$VELTO_LIBRARY_PATH/Preferences"
cd "$run/bundle"
exec "$run/../Scripts/Game/tovanix" -batchmode -bundle "$run/bundle" -fakeclock -seed 7 -frames 20000 -report "$@"
