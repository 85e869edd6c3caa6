#!/usr/bin/env bash
# Times a cold CI run the way CI's smallest machine sees it: the README's test
# command (scripts/test.sh, which .ci/run calls) in a fresh clone of a commit, on
# two pinned cores, with an empty private compiler cache. Prints the wall time,
# the CPU time of the run and the ten slowest translation units of each build.
#
#   scripts/ci-time.sh [--warm] [--baseline] [REV]
#
# REV is a commit of this repository (HEAD by default; uncommitted changes are
# not timed). --warm then times a second run in another fresh clone with the
# cache the cold run filled, the way a later CI run on the same machine goes.
# --baseline builds the same code without what keeps CI fast (unity batches
# and precompiled headers off, the default linker, the sanitizer build with
# gcc at -O1, test code compiled like the engine, benchmarks in both builds and
# at the engine's flags, full debug information, a process per test case), the
# figure the budget is compared against. It does not bring back the separate
# clang fuzz build that test.sh once ran.
# CI_TIME_CORES picks the cores (default 0,1); CI_TIME_DIR the scratch folder
# (default a new one under /tmp, removed at the end unless CI_TIME_KEEP=1).
# Timings on a machine shared with other builds are noisy: compare CPU time too.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

warm=0
rev=HEAD
for arg in "$@"; do
    case "$arg" in
        --warm) warm=1 ;;
        --baseline)
            export VELTO_EXTRA_CMAKE_ARGS="-DVELTO_UNITY_BUILD=OFF -DVELTO_PRECOMPILED_HEADERS=OFF -DVELTO_LINKER=default -DVELTO_TEST_CODE_FLAGS= -DVELTO_BUILD_BENCHMARKS=ON -DVELTO_BENCHMARK_CODE_FLAGS= -DVELTO_BENCHMARK_COMPILE_CHECK=OFF -DVELTO_TESTS_PER_CASE=ON"
            export VELTO_DEBUG_INFO=-g VELTO_SANITIZE_OPTIMISATION=-O1 VELTO_SANITIZE_COMPILER=gcc
            ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        *) rev=$arg ;;
    esac
done
commit=$(git rev-parse --verify "$rev^{commit}")
cores=${CI_TIME_CORES:-0,1}

scripts/install-deps.sh
command -v taskset >/dev/null || { echo "ci-time.sh: taskset (util-linux) is missing" >&2; exit 1; }

scratch=${CI_TIME_DIR:-$(mktemp -d /tmp/velto-ci-time.XXXXXX)}
mkdir -p "$scratch"
if [ "${CI_TIME_KEEP:-0}" != 1 ] && [ -z "${CI_TIME_DIR:-}" ]; then
    trap 'rm -rf "$scratch"' EXIT
fi
cache="$scratch/ccache"
rm -rf "$cache"
mkdir -p "$cache"

# Ten slowest compilations of a build from its .ninja_log (start and end in
# ms); a unity batch is shown with the files it holds.
slowest_units() {
    local build=$1 seconds object source files
    [ -f "$build/.ninja_log" ] || return 0
    awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { printf "%.1f\t%s\n", ($2 - $1) / 1000.0, $4 }' "$build/.ninja_log" |
        sort -rn | head -10 |
        while IFS=$'\t' read -r seconds object; do
            source=$(sed -E 's#CMakeFiles/[^/]+\.dir/(Unity/.*)\.o$#\1#' <<< "$object")
            files=""
            if [ "$source" != "$object" ] && [ -f "$build/$source" ]; then
                files=" [$(sed -E 's#^.include "(.*)"$#\1#; s#.*/##' "$build/$source" | paste -sd' ')]"
            fi
            printf '%8s s  %s%s\n' "$seconds" "$object" "$files"
        done
}

# One timed run of scripts/test.sh in a fresh clone under $1.
timed_run() {
    local name=$1
    local clone="$scratch/$name/velto"
    rm -rf "$scratch/$name"
    mkdir -p "$scratch/$name"
    git clone --quiet --no-local "$repo" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"

    local log="$scratch/$name.log"
    local start end status=0
    start=$(date +%s.%N)
    # A subshell so that `times` reports this run's children alone. The cache
    # is private; CCACHE_BASEDIR and the other settings come from test.sh, as
    # they do in CI.
    (
        cd "$clone"
        unset CCACHE_BASEDIR CCACHE_NOHASHDIR
        export CCACHE_DIR="$cache" CI=true
        rc=0
        taskset -c "$cores" scripts/test.sh < /dev/null > "$log" 2>&1 || rc=$?
        times > "$scratch/$name.times"
        exit "$rc"
    ) || status=$?
    end=$(date +%s.%N)

    local wall
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
    echo "== $name run: $(git -C "$clone" log -1 --format='%h %s')"
    printf 'wall time: %d min %02d s (cores %s; exit status %d; log %s)\n' \
        $((wall / 60)) $((wall % 60)) "$cores" "$status" "$log"
    if [ -f "$scratch/$name.times" ]; then
        # The second line of `times` holds the children's user and system time.
        sed -n 2p "$scratch/$name.times" | awk '{
            split($1, u, "m"); split($2, s, "m");
            total = u[1] * 60 + u[2] + s[1] * 60 + s[2];
            printf "CPU time (user + system): %d min %02d s\n", total / 60, total % 60 }'
    fi
    grep -E '^(100% tests passed|[0-9]+% tests passed)|tests failed out of' "$log" || true
    CCACHE_DIR="$cache" ccache --show-stats 2>/dev/null | grep -E '^\s*(Hits|Misses):' || true
    for build in test release; do
        echo "-- ten slowest translation units, build/$build:"
        slowest_units "$clone/build/$build"
    done
    return "$status"
}

overall=0
timed_run cold || overall=$?
if [ "$warm" = 1 ]; then
    # The warm run needs the cache, not the cold run's build folders (two
    # clones' builds outgrow a small disk).
    rm -rf "$scratch/cold/velto/build"
    CCACHE_DIR="$cache" ccache --zero-stats > /dev/null
    timed_run warm || overall=$?
fi
exit "$overall"
