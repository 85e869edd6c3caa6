#!/usr/bin/env bash
# Writes the reviewed pictures of the capture tests anew from the release
# build (build/release, configured by scripts/test.sh or scripts/run.sh): the
# game's program and the content builder are built, each capture test runs
# with VELTO_UPDATE_REFERENCES=1 and stores its captures as its references.
# Look at every changed picture before committing it (git status shows them).
# Extra arguments go to ctest (e.g. -R tovanix_first_stage_captures).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/release --target tovanix velto-content
VELTO_UPDATE_REFERENCES=1 ctest --test-dir build/release -L capture --output-on-failure "$@"
git status --short -- '*/references/*'
