#!/usr/bin/env bash
# Configures and builds the fuzz targets and their seed corpora with clang in
# build/fuzz (every library instrumented for coverage, ASan and UBSan).
#   scripts/fuzz-build.sh                  every target and the seed corpora
#   scripts/fuzz-build.sh --compile-check  only the fuzz targets' own source
#       files, compiled (not linked) with the fuzz build's flags: the test
#       command's check that the fuzz build still configures and compiles,
#       without building the engine a third time. The targets' files are
#       compiled in the batches the replay builds make (velto_fuzz_compile_check:
#       the engine headers parsed once per batch), the other files alone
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

# The object files in Tools/fuzz (the compile check's batches of the targets'
# files, their support, the game's world and the seed writers), as the build
# files name them, without the targets' programs' own (the same files one by
# one). Re-running CMake first keeps the list in step with a changed
# CMakeLists.txt.
source scripts/fuzz-options.sh
cmake --build build/fuzz --target build.ninja >/dev/null
programs=$(velto_fuzz_targets | sed 's|.*|^Tools/fuzz/CMakeFiles/velto_fuzz_&\\.dir/|')
objects=$(ninja -C build/fuzz -t targets all | sed -n 's|^\(Tools/fuzz/CMakeFiles/[^:]*\.o\): CXX_COMPILER.*|\1|p' |
    grep -v -f <(echo "$programs") || true)
if ! echo "$objects" | grep -q '^Tools/fuzz/CMakeFiles/velto_fuzz_compile_check\.dir/'; then
    echo "scripts/fuzz-build.sh: the fuzz build lists no compile-check batches" >&2
    exit 1
fi
if [ -z "$objects" ]; then
    echo "scripts/fuzz-build.sh: the fuzz build lists no fuzz target sources" >&2
    exit 1
fi
# shellcheck disable=SC2086 # one word per object file
cmake --build build/fuzz -j "$jobs" --target $objects
echo "fuzz build: $(echo "$objects" | wc -l) translation units of Tools/fuzz compile with clang"
