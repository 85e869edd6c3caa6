#!/usr/bin/env bash
# Runs one fuzz target for as long as asked:
#   scripts/fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
#   scripts/fuzz.sh --list          the targets, one a line
# TARGET is one of the names declared in Tools/fuzz/CMakeLists.txt
# (velto_add_fuzz_target); --list or a wrong name shows them. SECONDS
# defaults to 60. Builds the clang fuzz configuration in build/fuzz first. New
# inputs go to build/fuzz/corpus/TARGET; the seeds and the committed
# regression inputs (Tools/fuzz/corpus/TARGET) are read. A crash, sanitizer
# report, hang, leak or oversized allocation stops the run with a non-zero
# status and leaves the input as build/fuzz/artifacts/TARGET/*.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-options.sh

if [ "${1:-}" = --list ]; then
    velto_fuzz_targets
    exit 0
fi
if [ $# -lt 1 ]; then
    echo "usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags...]; the targets:" >&2
    velto_fuzz_targets | sed 's/^/  /' >&2
    exit 2
fi
target=$1
seconds=${2:-60}
shift $(($# >= 2 ? 2 : 1))
if ! velto_fuzz_targets | grep -qx -- "$target"; then
    echo "scripts/fuzz.sh: no fuzz target named '$target'; the targets:" >&2
    velto_fuzz_targets | sed 's/^/  /' >&2
    exit 2
fi

scripts/fuzz-build.sh

binary=build/fuzz/Tools/fuzz/velto_fuzz_$target
if [ ! -x "$binary" ]; then
    echo "scripts/fuzz.sh: the fuzz build made no $binary" >&2
    exit 2
fi
work=build/fuzz/corpus/$target
seeds=build/fuzz/Tools/fuzz/seeds/$target
artifacts=build/fuzz/artifacts/$target
# A target without written seeds reads an empty folder (libFuzzer stops on an
# absent one).
mkdir -p "$work" "$seeds" "$artifacts" "Tools/fuzz/corpus/$target"
exec "$binary" "${VELTO_FUZZ_FLAGS[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts/" "$@" \
    "$work" "$seeds" "Tools/fuzz/corpus/$target"
