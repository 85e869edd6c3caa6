#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the two
# configurations CI runs:
#   build/test     AddressSanitizer + UndefinedBehaviorSanitizer, built with
#                  clang (about two thirds of GCC's compile time at -O0, and a
#                  second compiler's warnings and checks; the optimised build
#                  stays GCC), at -O0 (it compiles about twice as fast as -O1,
#                  checks every access the optimiser would have kept, bar
#                  UBSan's object-size check, which needs the optimiser and
#                  whose accesses ASan checks too, and runs the suite in the
#                  same time, which process starts, the GL driver and content
#                  builds dominate), test code without UBSan's null and
#                  alignment checks (they instrument every pointer use and
#                  cost test code as much compile time as all its other
#                  checks; a null access still stops the test under ASan, and
#                  the engine code keeps both), every memory label routed to
#                  plain malloc so the sanitizers see every block; the
#                  benchmarks are built by the release configuration only;
#   build/release  the optimised build users run (RelWithDebInfo, -O2, the real
#                  allocators), test code at -O0: what this build is for is
#                  the -O2 engine and game under the tests, and the test code
#                  itself compiles in about two thirds of -O1's time (a third
#                  of -O2's) with the precompiled test header, which GCC only
#                  takes below -O2.
# Each configuration's ctest includes the fuzz targets' smoke run (label
# "fuzz"): every target replays its seeds and regression inputs and 1,000
# mutations through a stand-alone driver. scripts/fuzz.sh is the real fuzzer;
# its clang build (build/fuzz) is checked as a third step, "fuzz": configured,
# and the fuzz targets' own sources compiled with its flags
# (scripts/fuzz-build.sh --compile-check; the engine is not built again).
# Arguments go to ctest in both (e.g. scripts/test.sh -R CoreTests). A test
# executable is one ctest test; VELTO_EXTRA_CMAKE_ARGS=-DVELTO_TESTS_PER_CASE=ON
# registers every case on its own, to pick single cases with -R.
# VELTO_EXTRA_CMAKE_ARGS adds configure options to every build (the fuzz build
# too), e.g. "-DVELTO_UNITY_BUILD=OFF" to time the build without batches.
# VELTO_TEST_CONFIGS picks configurations: "sanitize release fuzz" by default.
# VELTO_SANITIZE_OPTIMISATION is the sanitizer build's -O flag ("-O0"), and
# VELTO_SANITIZE_COMPILER its compiler ("clang", or "gcc").
# VELTO_DEBUG_INFO is the debug-information flag of both builds: "-g1" (line
# tables and functions, what sanitizer reports and backtraces need) by
# default; full "-g" costs about a third more compile time.
# First it checks the formatting of every C and C++ file (scripts/check-format.sh;
# --fix there formats them). Both configurations run even when the first fails;
# the exit status is non-zero when the format check failed, or either
# configuration failed to build or had a failing test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

# ccache rewrites absolute paths under the base directory into relative ones,
# so a clone in another folder hits the same cache entries. A base directory
# already set that holds this clone (a folder of several worktrees) is kept.
case "$root/" in
    "${CCACHE_BASEDIR:-/nonexistent}"/*) ;;
    *) export CCACHE_BASEDIR="$root" ;;
esac
# The build folder is named in the debug information only; do not hash it.
export CCACHE_NOHASHDIR=1
# The sloppiness ccache needs for the precompiled headers (pch_defines,
# time_macros) is set by the compiler launcher CMake configures, so that builds
# made without this script are cached the same way.

debug_info=${VELTO_DEBUG_INFO:--g1}
# CI (.ci/run sets CI=true) compiles the benchmarks and runs none: there their
# code is compiled at -O0 for errors only (-fsyntax-only, no object code, no
# links; Benchmarks/CMakeLists.txt); elsewhere they are built and linked with
# the engine's flags, the ones their figures are for.
benchmark_code_flags=
benchmark_compile_check=OFF
if [ "${CI:-}" = true ]; then
    benchmark_code_flags=-O0
    benchmark_compile_check=ON
fi
# The sanitizer build's optimisation (scripts/ci-time.sh --baseline sets -O1).
sanitize_optimisation=${VELTO_SANITIZE_OPTIMISATION:--O0}
# The sanitizer build's compiler: clang, or gcc (scripts/ci-time.sh --baseline).
case "${VELTO_SANITIZE_COMPILER:-clang}" in
    clang) sanitize_c_compiler=clang-14 sanitize_cxx_compiler=clang++-14 ;;
    gcc) sanitize_c_compiler=gcc sanitize_cxx_compiler=g++ ;;
    *)
        echo "test.sh: VELTO_SANITIZE_COMPILER is clang or gcc, not '$VELTO_SANITIZE_COMPILER'" >&2
        exit 2
        ;;
esac

configure() {
    case "$1" in
        sanitize)
            cmake -S . -B build/test -G Ninja \
                -DCMAKE_C_COMPILER="$sanitize_c_compiler" \
                -DCMAKE_CXX_COMPILER="$sanitize_cxx_compiler" \
                -DCMAKE_BUILD_TYPE=Debug \
                -DCMAKE_CXX_FLAGS_DEBUG="$sanitize_optimisation $debug_info" \
                -DVELTO_SANITIZE=ON \
                -DVELTO_MALLOC_ALL_LABELS=ON \
                -DVELTO_BUILD_TESTS=ON \
                "-DVELTO_TEST_CODE_FLAGS=-O0 -fno-sanitize=null,alignment" \
                -DVELTO_BUILD_BENCHMARKS=OFF \
                -DVELTO_WERROR=ON \
                ${VELTO_EXTRA_CMAKE_ARGS:-}
            ;;
        release)
            cmake -S . -B build/release -G Ninja \
                -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
                -DVELTO_SANITIZE=OFF \
                -DVELTO_MALLOC_ALL_LABELS=OFF \
                -DVELTO_BUILD_TESTS=ON \
                -DVELTO_TEST_CODE_FLAGS=-O0 \
                -DVELTO_BUILD_BENCHMARKS=ON \
                -DVELTO_BENCHMARK_CODE_FLAGS="$benchmark_code_flags" \
                -DVELTO_BENCHMARK_COMPILE_CHECK="$benchmark_compile_check" \
                -DVELTO_WERROR=ON \
                ${VELTO_EXTRA_CMAKE_ARGS:-}
            ;;
        *)
            echo "test.sh: unknown configuration '$1' (sanitize, release, fuzz)" >&2
            return 1
            ;;
    esac
}

build_dir() {
    case "$1" in
        sanitize) echo build/test ;;
        release) echo build/release ;;
    esac
}

# One configuration's build: configure and build, or for "fuzz" the compile
# check. Its exit status is the build's.
build() {
    if [ "$1" = fuzz ]; then
        echo "== fuzz: configure and compile the fuzz targets' sources with clang"
        scripts/fuzz-build.sh --compile-check
        return
    fi
    echo "== $1: configure and build"
    configure "$1" && cmake --build "$(build_dir "$1")"
}

build_failed() {
    status=1
    if [ "$1" = fuzz ]; then
        failed+=("fuzz (compile check)")
    else
        failed+=("$1 (build)")
    fi
}

status=0
failed=()
echo "== format check"
if ! scripts/check-format.sh; then
    status=1
    failed+=("format")
fi
# While one configuration's tests run, the next configuration builds beside
# them at the lowest priority, so it takes only the processor time the tests
# leave idle (a player waiting for its window or its GL driver, a check script
# between runs) and the tests keep the cores they had. Its output is kept and
# shown once it ends, after the tests' own.
read -r -a configs <<< "${VELTO_TEST_CONFIGS:-sanitize release fuzz}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
built=0
if build "${configs[0]}"; then
    built=1
else
    build_failed "${configs[0]}"
fi
for ((i = 0; i < ${#configs[@]}; i++)); do
    config=${configs[i]}
    if ((i > 0)); then
        built=1
        wait "$next_build" || built=0
        cat "$logs/$config.log"
        [ "$built" = 1 ] || build_failed "$config"
    fi
    if ((i + 1 < ${#configs[@]})); then
        next=${configs[i + 1]}
        (
            renice -n 19 -p "$BASHPID" >/dev/null
            build "$next"
        ) > "$logs/$next.log" 2>&1 &
        next_build=$!
    fi
    if [ "$config" = fuzz ] || [ "$built" = 0 ]; then
        continue
    fi
    echo "== $config: tests"
    if ! (cd "$(build_dir "$config")" &&
        ASAN_OPTIONS=detect_stack_use_after_return=0 ctest --output-on-failure -j "$(nproc)" "$@"); then
        status=1
        failed+=("$config (tests)")
    fi
done

if [ "$status" -ne 0 ]; then
    echo "test.sh: failed: ${failed[*]}" >&2
fi
exit "$status"
