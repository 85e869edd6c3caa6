#!/usr/bin/env bash
# Runs one fuzz target for as long as asked:
#   scripts/fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
# TARGET is one of the names in Tools/fuzz/CMakeLists.txt (archive_reader,
# archive_converter, type_tree, tolerant_read, binary_read, text_parsers,
# block_decoders, json_read). SECONDS defaults to 60. Builds the clang fuzz configuration
# in build/fuzz first. New inputs go to build/fuzz/corpus/TARGET; the seeds
# and the committed regression inputs (Tools/fuzz/corpus/TARGET) are read.
# A crash, sanitizer report, hang, leak or oversized allocation stops the run
# with a non-zero status and leaves the input as build/fuzz/artifacts/TARGET/*.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
    echo "usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags...]" >&2
    exit 2
fi
target=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

scripts/fuzz-build.sh
source scripts/fuzz-options.sh

binary=build/fuzz/Tools/fuzz/velto_fuzz_$target
if [ ! -x "$binary" ]; then
    echo "scripts/fuzz.sh: no fuzz target named '$target'" >&2
    exit 2
fi
work=build/fuzz/corpus/$target
artifacts=build/fuzz/artifacts/$target
mkdir -p "$work" "$artifacts" "Tools/fuzz/corpus/$target"
exec "$binary" "${VELTO_FUZZ_FLAGS[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts/" "$@" \
    "$work" "build/fuzz/Tools/fuzz/seeds/$target" "Tools/fuzz/corpus/$target"
