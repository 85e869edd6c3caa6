#!/usr/bin/env bash
# Configures and builds the fuzz targets and their seed corpora with clang in
# build/fuzz (every library instrumented for coverage, ASan and UBSan).
#   scripts/fuzz-build.sh                  every target and the seed corpora
#   scripts/fuzz-build.sh --compile-check  only the fuzz targets' own source
#       files, compiled (not linked) with the fuzz build's flags: the test
#       command's check that the fuzz build still configures and compiles,
#       without building the engine a third time
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

mode=all
case "${1:-}" in
    "") ;;
    --compile-check) mode=compile-check ;;
    *)
        echo "usage: scripts/fuzz-build.sh [--compile-check]" >&2
        exit 2
        ;;
esac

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
jobs=${VELTO_FUZZ_BUILD_JOBS:-$(nproc)}
if [ "$mode" = all ]; then
    cmake --build build/fuzz -j "$jobs" --target velto_fuzz_all
    exit 0
fi

# The object files of the programs in Tools/fuzz (the targets, their support
# and the seed writer), as the build files name them. Re-running CMake first
# keeps the list in step with a changed CMakeLists.txt.
cmake --build build/fuzz --target build.ninja >/dev/null
objects=$(ninja -C build/fuzz -t targets all | sed -n 's|^\(Tools/fuzz/CMakeFiles/[^:]*\.o\): CXX_COMPILER.*|\1|p')
if [ -z "$objects" ]; then
    echo "scripts/fuzz-build.sh: the fuzz build lists no fuzz target sources" >&2
    exit 1
fi
# shellcheck disable=SC2086 # one word per object file
cmake --build build/fuzz -j "$jobs" --target $objects
echo "fuzz build: $(echo "$objects" | wc -l) fuzz source files compile with clang"
