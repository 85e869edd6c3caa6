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

# One clang-format process checks 64 files and names each that differs
# ("FILE:LINE:COL: error: code should be clang-formatted"): a process per file
# cost a minute of the two-core CI run in process starts alone. The files of a
# failed batch it did not name are checked again (one at a time if they fail
# together: a file clang-format cannot read stops it), so every file that
# fails is named.
check_batch() {
    local formatter=$1 output named f
    shift
    if output=$("$formatter" --dry-run --Werror "$@" 2>&1 >/dev/null); then
        return 0
    fi
    named=$(printf '%s\n' "$output" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
    [ -n "$named" ] && printf '%s\n' "$named"
    local rest=()
    for f; do
        grep -qxF -- "$f" <<<"$named" || rest+=("$f")
    done
    if [ ${#rest[@]} -eq 0 ] || "$formatter" --dry-run --Werror "${rest[@]}" >/dev/null 2>&1; then
        return 0
    fi
    for f in "${rest[@]}"; do
        "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"
    done
}
export -f check_batch
unformatted=$(printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 64 bash -c 'check_batch "$@"' check_batch "$formatter" |
    sort -u)
if [ -n "$unformatted" ]; then
    echo "$unformatted" | sed 's/^/not formatted: /'
    echo "check-format.sh: $(echo "$unformatted" | wc -l) file(s) differ from .clang-format; scripts/check-format.sh --fix formats them" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted"
