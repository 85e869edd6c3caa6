#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted as
# .clang-format says (clang-format 14), and names each file that is not.
#   scripts/check-format.sh          check only (the test command runs this)
#   scripts/check-format.sh --fix    format the files in place
#   scripts/check-format.sh FILE...  check (or with --fix, format) these files
# Exits 1 when a file differs, 2 when clang-format 14 is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
files=()
for arg in "$@"; do
    case "$arg" in
        --fix) fix=1 ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) files+=("$arg") ;;
    esac
done

formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
    echo "check-format.sh: clang-format-14 is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

if [ ${#files[@]} -eq 0 ]; then
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' '*.inl')
fi

if [ "$fix" -eq 1 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 32 "$formatter" -i
    exit 0
fi

unformatted=$(printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 32 sh -c 'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$formatter" |
    sort)
if [ -n "$unformatted" ]; then
    echo "$unformatted" | sed 's/^/not formatted: /'
    echo "check-format.sh: $(echo "$unformatted" | wc -l) file(s) differ from .clang-format; scripts/check-format.sh --fix formats them" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted"
