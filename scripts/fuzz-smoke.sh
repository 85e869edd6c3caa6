#!/usr/bin/env bash
# The CI smoke run of every fuzz target: builds the clang fuzz configuration
# (build/fuzz), then runs each target over its seeds and committed regression
# inputs plus a fixed number of new executions, and then one short real
# fuzzing run of the stored-texture readers (VELTO_FUZZ_SMOKE_SECONDS, default
# 60), whose uploads a fixed number of mutations has missed before. Any crash,
# sanitizer report, hang, leak or oversized allocation fails it (limits in
# scripts/fuzz-options.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/fuzz-build.sh
source scripts/fuzz-options.sh

# New executions per target after the corpus has run once.
RUNS=${VELTO_FUZZ_SMOKE_RUNS:-1000}
targets=$(velto_fuzz_targets)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0
for target in $targets; do
    # A target without written seeds reads an empty folder (libFuzzer stops on
    # an absent one). A failing input is kept in build/fuzz/artifacts/<target>.
    artifacts=build/fuzz/artifacts/$target
    mkdir -p "$work/$target" "$artifacts" "build/fuzz/Tools/fuzz/seeds/$target" "Tools/fuzz/corpus/$target"
    start=$SECONDS
    # Seeds and regression inputs are read, never written: new inputs go to the
    # scratch folder.
    if build/fuzz/Tools/fuzz/velto_fuzz_"$target" "${VELTO_FUZZ_FLAGS[@]}" -runs="$RUNS" -seed=1 \
        -artifact_prefix="$artifacts/" "$work/$target" \
        "build/fuzz/Tools/fuzz/seeds/$target" "Tools/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
        echo "fuzz smoke: $target passed ($((SECONDS - start)) s)"
        passed=$((passed + 1))
    else
        echo "fuzz smoke: $target FAILED; its report:"
        grep -v '^#\|^INFO\|^\[' "$work/$target.log" | head -60
        ls "$artifacts"/crash-* "$artifacts"/oom-* "$artifacts"/timeout-* "$artifacts"/leak-* 2>/dev/null || true
        failed=$((failed + 1))
    fi
done
seconds=${VELTO_FUZZ_SMOKE_SECONDS:-60}
if scripts/fuzz.sh texture_reads "$seconds" -seed=1 >"$work/texture_reads-timed.log" 2>&1; then
    echo "fuzz smoke: texture_reads fuzzed clean for $seconds s"
    passed=$((passed + 1))
else
    echo "fuzz smoke: texture_reads FAILED while fuzzing for $seconds s; its report:"
    grep -v '^#\|^INFO\|^\[' "$work/texture_reads-timed.log" | head -60
    failed=$((failed + 1))
fi
if [ "$failed" -eq 0 ]; then
    echo "fuzz smoke: every target ran clean ($passed runs)"
else
    echo "fuzz smoke: $failed of $((passed + failed)) runs failed"
    exit 1
fi
