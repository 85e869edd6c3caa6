#!/usr/bin/env bash
# Plays damaged copies of the sample's data in the real game under the
# sanitizers:
#   scripts/fuzz-player.sh [options] [N] [SEED]
#   scripts/fuzz-player.sh --saves [options] [N] [SEED]
# builds the sample's data folder and the seeded preferences once, then for
# each of the N mutants (seeds SEED .. SEED+N-1; defaults 100 and 1) damages
# one file of a copy of the data (Tools/fuzz/player_mutate.py: inside
# serialized files an object's bytes, an array count, a reference to another
# object or file, a stored type tree's field, or a cut; other files flipped
# bytes or a cut) and runs the sanitizer build's tovanix on it headless on the
# fake clock with seed 7 from the title for 700 ticks, which the sample's
# events file plays through the menus into the first stage (won at tick 573
# on sound data). Each run ends as one of:
#   passed            status 0, 3 or 4 (won, lost, unfinished), no sanitizer report
#   refused           status 1: the player refused its start-up data with an
#                     error (a damaged settings file), no sanitizer report
#   script-exception  a script exception ended the process through the
#                     unhandled-exception handler (status 6: script exceptions
#                     are fatal in this player), no sanitizer report: a script
#                     that does not survive the damaged data
#   crashed           a sanitizer report, any other signal or status
#   hung, over-memory outside the bounds below
# Runs that did not pass are kept in WORK/failures/SEED/ (the damaged file, the
# log and the command that replays the run); passed runs leave nothing. The
# last line gives the counts; the exit status is 1 when a run crashed, hung or
# went over memory (and for a refused or script-exception run with --strict).
#
# With --saves the data stays sound and each run damages the seeded
# preferences instead (Tools/fuzz/prefs_mutate.py: a value of the wrong type,
# NaN or an infinity, a huge number or string, a missing or duplicated key, a
# deep nesting, the file cut short, flipped bytes) and plays the same way from
# the title. The seed holds a saved battle (a watched bot's run of the first
# stage sent to the background inside the battle, then the bot's seed written
# again), so each run restores the battle's records before the bot restarts
# the stage; every other seed damages one of those records (the entries the
# battle added to the fresh seed). Such a run passes only when the player ends
# with 0, 3 or 4, no sanitizer report, the first stage started ("Level:
# stage"), every key damaged into a value that cannot be read is named by a
# line of the run's own (the preferences' dropped entry or kind, or the
# game's reset of a damaged saved value, by its stored or plain name; a huge
# text is a well-formed value and needs none), a cut or flipped bytes that
# leave no JSON are logged, and, when the run ended as a run on the sound
# preferences does, every entry that run leaves as seeded and that the damage
# did not reach (for a cut, every entry not wholly before it; for flipped
# bytes, every entry holding one) still holds its seeded value at the end;
# otherwise it is kept as "no-stage", "unlogged" or "lost" (a status 1 is a
# crash here: the game must start every time). The stage is reached through
# the seeded stage request; damage that takes that request (its entry
# dropped, missing, renamed or another value) leaves the level select waiting
# for a pick, as on any launch without a request: such a run, with the other
# checks met, passes as "level-select".
#
# Options:
#   --player PATH    the game's program (default build/test/Scripts/Game/tovanix,
#                    built, with velto-content, when it is missing)
#   --content PATH   the content builder (default beside the default player)
#   --work DIR       where runs, results and failures go (default build/test/fuzz-player)
#   --jobs J         runs at once (default 3)
#   --strict         refused and script-exception runs fail the run as well
#   --kept DIR       also replays every kept failure in DIR (Tools/fuzz/corpus/player),
#                    each of which must pass (not refused, no script exception):
#                    each sub-folder holds a "patch" that names the objects and
#                    fields it damages (Tools/fuzz/player_mutate.py apply_patch),
#                    applied to the freshly built data, or damaged data files
#                    under their own names with a "content-hash" file of the
#                    build they were made against; an input whose patch no longer
#                    finds what it names, or whose hash is not this build's,
#                    fails as "unreached" (it would pass without testing its fault)
# The mutants damage only the files that a run on the sound data reads (found
# once by their access times), and each result says whether its run read the
# damaged file; every failure keeps the patch that replays it by name.
# Bounds of one run: 120 s of processor time (ulimit -t) and 300 s on the wall
# clock (hung); memory through ulimit -v (8 GiB: the allocators reserve address
# space up front) for a program without AddressSanitizer, which reserves
# terabytes of address space and so is bounded by its own options instead
# (hard_rss_limit_mb=3072, max_allocation_size_mb=2048).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

player=
content=
work=
jobs=3
kept=
one=
strict=0
saves=0
while [ $# -gt 0 ]; do
    case "$1" in
        --player) player=$2; shift 2 ;;
        --content) content=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --kept) kept=$2; shift 2 ;;
        --strict) strict=1; shift ;;
        --saves) saves=1; shift ;;
        --one) one=$2; shift 2 ;; # internal: one run (seed, or kept:<folder>)
        -*) echo "usage: scripts/fuzz-player.sh [--player P] [--content C] [--work W] [--jobs J] [--kept D] [N] [SEED]" >&2
            exit 2 ;;
        *) break ;;
    esac
done
count=${1:-100}
first=${2:-1}
if ! [[ "$count" =~ ^[0-9]+$ && "$first" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "scripts/fuzz-player.sh: N, SEED and J are whole numbers" >&2
    exit 2
fi

if [ -z "$player" ]; then
    player=$root/build/test/Scripts/Game/tovanix
    content=${content:-$root/build/test/Tools/ContentBuilder/velto-content}
    if [ -z "$one" ] && { [ ! -x "$player" ] || [ ! -x "$content" ]; }; then
        # The sanitizer configuration as scripts/test.sh makes it.
        if [ ! -f build/test/CMakeCache.txt ]; then
            scripts/install-deps.sh
            cmake -S . -B build/test -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
                -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 ${VELTO_DEBUG_INFO:--g1}" \
                -DVELTO_SANITIZE=ON -DVELTO_MALLOC_ALL_LABELS=ON -DVELTO_BUILD_TESTS=ON \
                "-DVELTO_TEST_CODE_FLAGS=-O0 -fno-sanitize=null,alignment" -DVELTO_BUILD_BENCHMARKS=OFF \
                -DVELTO_WERROR=ON
        fi
        cmake --build build/test --target tovanix velto-content
    fi
fi
content=${content:-$(dirname "$player")/../../Tools/ContentBuilder/velto-content}
work=${work:-$root/build/test/fuzz-player}
player=$(realpath "$player")
content=$(realpath "$content")
mkdir -p "$work"
work=$(realpath "$work")
mutate=$root/Tools/fuzz/player_mutate.py
prefs_mutate=$root/Tools/fuzz/prefs_mutate.py
events=$root/Data/run_events.txt
base=$work/base

# The checks of a damaged-preferences run that ended well: the stage started,
# each damaged key is named by a line of its own in the log, and no entry
# that was not damaged lost its seeded value.
saves_outcome() {
    python3 - "$1" "$2/log" "$base/Preferences/preferences.json" "$2/home/library/Preferences/preferences.json" \
        "$3" "$root/Tools" <<'EOF'
import json, os, re, sys
description, log_path, seeded_path, final_path, status, tools = sys.argv[1:]
sys.path.insert(0, tools)
import prefs_decode

log = open(log_path, encoding="utf-8", errors="replace").read()
base_dir = os.path.dirname(os.path.dirname(seeded_path))
raw = open(os.path.join(os.path.dirname(log_path), "damaged.json"), "rb").read()
seeded_raw = open(seeded_path, "rb").read()
seeded = json.loads(seeded_raw.decode("utf-8"))
whole_file_damaged = "PlayerPrefs: the preferences file" in log and " is damaged; " in log


def entry_spans(text):
    """(stored key, start, end) of each entry of the store's compact form, the
    separator before it included."""
    decoder = json.JSONDecoder()
    spans, at = [], 1
    while at < len(text) and text[at] != "}":
        start = at
        if text[at] == ",":
            at += 1
        key, at = json.decoder.scanstring(text, at + 1)
        _, at = decoder.raw_decode(text, at + 1)
        spans.append((key, start, at))
    return spans


def request_intact():
    """Whether the player read the seeded stage request whole from the damaged
    file: each of its entries once, with its seeded value, none dropped."""
    requests = json.load(open(os.path.join(base_dir, "request-keys.json"), encoding="utf-8"))
    if whole_file_damaged or any(('PlayerPrefs: the entry "%s"' % key) in log for key, _ in requests):
        return False
    try:
        pairs = json.loads(raw.decode("utf-8"), object_pairs_hook=lambda p: p)
        if not isinstance(pairs, list):
            return False
        return all([v for k, v in pairs if k == key] == [value] for key, value in requests)
    except (ValueError, UnicodeDecodeError):
        pass
    # Not JSON: the reader keeps every entry that reads whole, before and
    # after the damage.
    return all(raw.count((json.dumps(key) + ":" + json.dumps(value, separators=(",", ":"))).encode()) == 1
               for key, value in requests)


if "Level: stage" not in log and request_intact():
    print("no-stage"); sys.exit()
named = json.loads(description.rsplit(" keys:", 1)[1]) if " keys:" in description else []
kind = description.split(": ", 1)[1].split(" ", 1)[0]
# The entries the damage reached: the named one, or for a cut every entry not
# wholly before it, for flipped bytes every entry holding one (all of them
# when the file no longer opens an object).
spans = entry_spans(seeded_raw.decode("latin-1"))
damaged = set(named)
if kind == "cut":
    keep = int(re.search(r"cut at (\d+)", description).group(1))
    damaged = {key for key, _, end in spans if end > keep}
elif kind == "bytes":
    offsets = [int(item.split(":")[0]) for item in description.split(" keys:")[0].split(" ")[2:] if ":" in item]
    damaged = {key for key, start, end in spans if any(start <= at < end for at in offsets)}
    if 0 in offsets:
        damaged = set(seeded)
# A line of the damaged run's own (not in the sound run's log) names each key
# that a kind of damage always makes unreadable: by its stored name (the
# preference reader) or its plain one (the game's reset of the saved value).
clean_lines = set(open(os.path.join(base_dir, "clean.log"), encoding="utf-8", errors="replace").read().splitlines())
new_lines = [line for line in log.splitlines() if line not in clean_lines]


def plain(key):
    scrambled = prefs_decode.unescape_key(key)
    return prefs_decode.unscramble(scrambled, list(range(127)), 0)[0] if scrambled is not None else None


def names(line, key):
    if ('"%s"' % key) in line:
        return True
    name = plain(key)
    return bool(name) and re.search(r"(?<![A-Za-z0-9_])%s(?![A-Za-z0-9_])" % re.escape(name), line) is not None


# (A huge text is a well-formed value: only its bounds are tested.)
if kind in ("type", "nan", "huge-number", "nesting"):
    for key in named:
        if not any(names(line, key) for line in new_lines):
            print("unlogged"); sys.exit()
if kind in ("cut", "bytes"):
    try:
        json.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        if not any("stops being JSON at byte" in line or " is damaged; " in line for line in new_lines):
            print("unlogged"); sys.exit()
try:
    final = json.load(open(final_path, encoding="utf-8"))
except (OSError, ValueError):
    final = None
# The entries a run on sound preferences leaves as they were seeded (the game
# rewrites or deletes others itself): for a run that ended as that one did
# (a damaged value may change how the battle goes), each of them that was
# not damaged still holds its seeded value at the end.
clean_final = json.load(open(os.path.join(base_dir, "clean-final.json"), encoding="utf-8"))
same_end = status == open(os.path.join(base_dir, "clean-status")).read().strip()
untouched = [k for k in seeded if clean_final.get(k) == seeded[k] and k not in damaged]
if same_end and (final is None or any(final.get(k) != seeded[k] for k in untouched)):
    print("lost"); sys.exit()
print("passed" if "Level: stage" in log else "level-select")
EOF
}

# One run: damages a copy of the data, plays it, and writes the outcome to
# results/<name>: passed, crashed, hung, over-memory, with what was damaged.
run_one() {
    local name=$1 run description status=0 outcome
    if [[ "$name" == kept:* ]]; then
        local folder=${name#kept:}
        name=kept-$(basename "$folder")
    fi
    run=$work/runs/$name
    rm -rf "$run"
    mkdir -p "$run/home/library"
    cp -al "$base/bundle" "$run/bundle"
    cp -r "$base/Preferences" "$run/home/library/Preferences"
    local unreached=
    if [[ -n "${folder:-}" ]]; then
        local file
        for file in "$folder"/*; do
            case "$(basename "$file")" in
                patch)
                    python3 "$mutate" --patch "$file" "$run/bundle/Data" "$(cat "$base/content-hash")" \
                        >/dev/null 2>"$run/unreached" || unreached=$(cat "$run/unreached") ;;
                content-hash)
                    [ "$(cat "$file")" = "$(cat "$base/content-hash")" ] ||
                        unreached="its damaged files were made against content $(cat "$file"), this build is $(cat "$base/content-hash")" ;;
                *)
                    rm -f "$run/bundle/Data/$(basename "$file")"
                    cp "$file" "$run/bundle/Data/"
                    [ -f "$folder/content-hash" ] || unreached="its damaged file $(basename "$file") has no content-hash beside it" ;;
            esac
        done
        description="kept $(basename "$folder"): $(cd "$folder" && ls | tr '\n' ' ')"
        if [ -n "$unreached" ]; then
            # The input no longer damages what it was kept for: it tests nothing.
            printf 'unreached status -: %s: %s\n' "$description" "$unreached" >"$work/results/$name"
            rm -rf "$run"
            return 0
        fi
    elif [ "$saves" = 1 ]; then
        description="preferences.json: $(python3 "$prefs_mutate" "$name" "$run/home/library/Preferences/preferences.json" \
            "$base/battle-keys.json")"
        cp "$run/home/library/Preferences/preferences.json" "$run/damaged.json"
    else
        description=$(python3 "$mutate" "$name" "$run/bundle/Data" --out "$run/patch" --files "$base/opened-files")
        echo "content-hash $(cat "$base/content-hash")" >>"$run/patch"
    fi
    local command=(env HOME="$run/home" XDG_DATA_HOME="$run/home/data" XDG_CACHE_HOME="$run/home/cache"
        XDG_CONFIG_HOME="$run/home/config" VELTO_LIBRARY_PATH="$run/home/library"
        VELTO_CACHES_PATH="$run/home/caches"
        "ASAN_OPTIONS=detect_stack_use_after_return=0:hard_rss_limit_mb=3072:max_allocation_size_mb=2048:allocator_may_return_null=0"
        "LSAN_OPTIONS=suppressions=$root/cmake/system_lsan.supp"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "$player" -batchmode -bundle "$run/bundle" -fakeclock -seed 7 -frames 700 -report -events "$events")
    (
        cd "$run/bundle"
        ulimit -t 120
        if [ "${VELTO_FUZZ_PLAYER_ASAN:-0}" = 0 ]; then
            ulimit -v 8388608
        fi
        exec timeout -k 10 300 "${command[@]}"
    ) >"$run/log" 2>&1 || status=$?
    if [ -z "${folder:-}" ] && [ "$saves" = 0 ]; then
        # Whether the run read the damaged file: it is a file of its own, and
        # its access time passes its change time once it is read.
        local damaged_file=$run/bundle/Data/${description%%:*}
        local times
        times=$(stat -c '%.9X %.9Y' "$damaged_file" 2>/dev/null || echo "0 0")
        if awk '{ exit !($1 > $2) }' <<<"$times"; then
            description="$description (read)"
        else
            description="$description (not read)"
        fi
    fi
    if grep -qE "hard rss limit|allocation-size-too-big|requested allocation size|out of memory|std::bad_alloc" "$run/log"; then
        outcome=over-memory
    elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || [ "$status" -eq 152 ]; then
        outcome=hung
    elif grep -qE "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|UndefinedBehaviorSanitizer" "$run/log"; then
        outcome=crashed
    elif [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || [ "$status" -eq 4 ]; then
        outcome=passed
    elif [ "$status" -eq 1 ]; then
        outcome=refused
    elif [ "$status" -eq 6 ] && grep -q "Uncaught script exception" "$run/log"; then
        outcome=script-exception
    else
        outcome=crashed
    fi
    if [ "$saves" = 1 ] && [ "$outcome" = passed ]; then
        outcome=$(saves_outcome "$description" "$run" "$status")
    elif [ "$saves" = 1 ] && [ "$outcome" = refused ]; then
        outcome=crashed
    fi
    printf '%s status %s: %s\n' "$outcome" "$status" "$description" >"$work/results/$name"
    if [ "$outcome" = passed ] || [ "$outcome" = level-select ]; then
        rm -rf "$run" "$work/failures/$name"
        return 0
    fi
    local keep=$work/failures/$name damaged
    rm -rf "$keep"
    mkdir -p "$keep"
    damaged=${description%%:*}
    [[ -n "${folder:-}" ]] && damaged=
    [[ -n "$damaged" && -f "$run/bundle/Data/$damaged" ]] && cp "$run/bundle/Data/$damaged" "$keep/"
    # The patch that names what was damaged: a kept input (Tools/fuzz/corpus/player) is this folder's patch.
    [ -f "$run/patch" ] && cp "$run/patch" "$keep/patch"
    [ "$saves" = 1 ] && cp "$run/home/library/Preferences/preferences.json" "$keep/preferences-at-exit.json" 2>/dev/null || true
    if [ "$saves" = 1 ]; then
        cp "$base/Preferences/preferences.json" "$keep/preferences-damaged.json"
        python3 "$prefs_mutate" "$name" "$keep/preferences-damaged.json" "$base/battle-keys.json" >/dev/null
    fi
    cp "$run/log" "$keep/log"
    {
        echo "# $outcome (status $status): $description"
        if [[ -n "${folder:-}" ]]; then
            echo "scripts/fuzz-player.sh --player $player --kept $(dirname "$folder") 0"
        else
            echo "scripts/fuzz-player.sh --player $player $([ "$saves" = 1 ] && echo "--saves ")1 $name"
        fi
        echo "# or by hand, in a copy of $base/bundle with the damaged file:"
        printf '%q ' "${command[@]}"
        echo
    } >"$keep/replay"
    rm -rf "$run"
}

if [ -n "$one" ]; then
    run_one "$one"
    exit 0
fi

rm -rf "$base" "$work/runs" "$work/results"
mkdir -p "$base/home" "$work/runs" "$work/results" "$work/failures"
# The builder and the player end without a leak: the leak checker stays on.
export ASAN_OPTIONS=detect_stack_use_after_return=0
HOME=$base/home "$content" build "$base/bundle/Data" --data "$root/Data" >"$base/build.log" 2>&1 ||
    { cat "$base/build.log" >&2; exit 1; }
HOME=$base/home "$content" seed "$base/Preferences" --data "$root/Data" >>"$base/build.log" 2>&1 ||
    { cat "$base/build.log" >&2; exit 1; }
sed -n 's/.*content hash \([0-9a-f]*\).*/\1/p' "$base/build.log" | head -1 >"$base/content-hash"

if [ "$saves" = 1 ]; then
    # The seed holds a saved battle: a watched bot's run of the first stage
    # (the bot at speed 1), sent to the background inside the battle and
    # stopped, then the bot's seed written over it again (its request taken
    # by that run's level), as the game's own resume tests do. Every run
    # starts at the title and goes straight to the saved battle, restoring
    # each record of it (the bot then restarts the stage and wins it).
    mkdir -p "$work/runs/battle"
    stage=$(HOME=$base/home "$content" seed "$work/runs/battle/library/Preferences" --watch --data "$root/Data" |
        sed -n 's/^velto-content: seeded .* for //p')
    echo "450 background" >"$work/runs/battle/events.txt"
    (cd "$base/bundle" && env HOME="$base/home" XDG_DATA_HOME="$base/home/data" XDG_CACHE_HOME="$base/home/cache" \
        XDG_CONFIG_HOME="$base/home/config" VELTO_LIBRARY_PATH="$work/runs/battle/library" \
        VELTO_CACHES_PATH="$work/runs/battle/caches" "$player" -batchmode -bundle "$base/bundle" -stage "$stage" \
        -fakeclock -seed 7 -frames 460 -report -events "$work/runs/battle/events.txt") >"$base/battle.log" 2>&1 || true
    cp "$base/Preferences/preferences.json" "$work/runs/fresh-seed.json"
    rm -rf "$base/Preferences"
    cp -r "$work/runs/battle/library/Preferences" "$base/Preferences"
    HOME=$base/home "$content" seed "$base/Preferences" --data "$root/Data" >>"$base/build.log" 2>&1
    if ! python3 "$root/Tools/ContentBuilder/Tests/saved_battle.py" "$base/Preferences/preferences.json" |
        grep -qE '^resume 1 towers [1-9]'; then
        echo "scripts/fuzz-player.sh: the seed holds no saved battle (see $base/battle.log)" >&2
        exit 1
    fi
    # The saved battle's records: the entries the fresh seed does not hold.
    python3 -c 'import json, sys
seed, fresh = (json.load(open(path, encoding="utf-8")) for path in sys.argv[1:3])
json.dump([k for k in seed if k not in fresh], open(sys.argv[3], "w"))' \
        "$base/Preferences/preferences.json" "$work/runs/fresh-seed.json" "$base/battle-keys.json"
    rm -rf "$work/runs/battle" "$work/runs/fresh-seed.json"

    # One run on the sound preferences: how it ends, its log, and the values
    # it leaves at its end.
    clean=$work/runs/clean
    mkdir -p "$clean/home/library"
    cp -al "$base/bundle" "$clean/bundle"
    cp -r "$base/Preferences" "$clean/home/library/Preferences"
    (cd "$clean/bundle" && env HOME="$clean/home" XDG_DATA_HOME="$clean/home/data" XDG_CACHE_HOME="$clean/home/cache" \
        XDG_CONFIG_HOME="$clean/home/config" VELTO_LIBRARY_PATH="$clean/home/library" VELTO_CACHES_PATH="$clean/home/caches" \
        "$player" -batchmode -bundle "$clean/bundle" -fakeclock -seed 7 -frames 700 -report -events "$events") \
        >"$clean/log" 2>&1 && clean_status=0 || clean_status=$?
    if [ "$clean_status" != 0 ] && [ "$clean_status" != 3 ] && [ "$clean_status" != 4 ]; then
        echo "scripts/fuzz-player.sh: the run on sound preferences failed (see $clean/log)" >&2
        exit 1
    fi
    echo "$clean_status" >"$base/clean-status"
    cp "$clean/log" "$base/clean.log"
    cp "$clean/home/library/Preferences/preferences.json" "$base/clean-final.json"
    # The seeded stage request: the entries the bot's seed writes so that the
    # level select starts the stage at once, which a person's seed (--play)
    # leaves out and a watched bot's seed writes the same. Damage that takes
    # it (its value at its default: no request) leaves the level select
    # waiting for a pick, as on every launch without a request: such a run
    # ends at the level select, not in the stage.
    HOME=$base/home "$content" seed "$work/runs/play-seed" --play --data "$root/Data" >>"$base/build.log" 2>&1
    HOME=$base/home "$content" seed "$work/runs/watch-seed" --watch --data "$root/Data" >>"$base/build.log" 2>&1
    python3 -c 'import json, sys
bot, play, watch = (json.load(open(path, encoding="utf-8")) for path in sys.argv[1:4])
json.dump([[k, v] for k, v in bot.items() if k not in play and watch.get(k) == v], open(sys.argv[4], "w"))' \
        "$base/Preferences/preferences.json" "$work/runs/play-seed/preferences.json" \
        "$work/runs/watch-seed/preferences.json" "$base/request-keys.json"
    rm -rf "$work/runs/play-seed" "$work/runs/watch-seed"
    rm -rf "$clean"
fi

if [ "$saves" = 0 ] && [ "$count" -gt 0 ]; then
    # The files a run on the sound data reads (their access times pass the
    # year 2000 set here): damage to another file cannot change the run, so
    # the mutants pick among these.
    sound=$work/runs/sound
    mkdir -p "$sound/home/library"
    cp -r "$base/bundle" "$sound/bundle"
    cp -r "$base/Preferences" "$sound/home/library/Preferences"
    find "$sound/bundle/Data" -type f -exec touch -a -d 2000-01-01 {} +
    (cd "$sound/bundle" && env HOME="$sound/home" XDG_DATA_HOME="$sound/home/data" XDG_CACHE_HOME="$sound/home/cache" \
        XDG_CONFIG_HOME="$sound/home/config" VELTO_LIBRARY_PATH="$sound/home/library" VELTO_CACHES_PATH="$sound/home/caches" \
        "$player" -batchmode -bundle "$sound/bundle" -fakeclock -seed 7 -frames 700 -report -events "$events") \
        >"$sound/log" 2>&1 || true
    (cd "$sound/bundle/Data" && find . -maxdepth 1 -type f -newerat 2000-01-02 -printf '%f\n' | sort) >"$base/opened-files"
    if [ ! -s "$base/opened-files" ]; then
        # Access times are not kept on this file system: every file.
        (cd "$base/bundle/Data" && find . -maxdepth 1 -type f -printf '%f\n' | sort) >"$base/opened-files"
        echo "fuzz-player: access times are not kept here; the mutants pick among every data file" >&2
    fi
    rm -rf "$sound"
fi

# Whether the player has AddressSanitizer (its address space is bounded by
# its options, not by ulimit -v).
asan=$(nm -D "$player" 2>/dev/null | grep -c __asan_init || true)
export VELTO_FUZZ_PLAYER_ASAN=$([ "${asan:-0}" -gt 0 ] && echo 1 || echo 0)

names=()
for ((k = 0; k < count; ++k)); do
    names+=("$((first + k))")
done
if [ -n "$kept" ]; then
    for folder in "$kept"/*/; do
        [ -d "$folder" ] && names+=("kept:$(realpath "$folder")")
    done
fi
if [ ${#names[@]} -gt 0 ]; then
    # (The runs' own shell reports of a signal go to runner.log.)
    printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} "$0" --player "$player" --content "$content" --work "$work" \
        $([ "$saves" = 1 ] && echo --saves) --one {} 2>>"$work/runner.log"
fi

total=0
declare -A counts=([passed]=0 [refused]=0 [script-exception]=0 [crashed]=0 [hung]=0 [over-memory]=0 [no-stage]=0
    [unlogged]=0 [lost]=0 [level-select]=0 [unreached]=0)
read_damaged=$(cat "$work"/results/* 2>/dev/null | grep -c ' (read)$' || true)
for result in "$work"/results/*; do
    [ -f "$result" ] || continue
    outcome=$(cut -d' ' -f1 "$result")
    counts[$outcome]=$((counts[$outcome] + 1))
    total=$((total + 1))
    [ "$outcome" = passed ] || [ "$outcome" = level-select ] || echo "fuzz-player: $(basename "$result"): $(cat "$result")"
done
echo "fuzz-player: $total runs: ${counts[passed]} passed, ${counts[refused]} refused at start-up," \
    "${counts[script-exception]} ended by a script exception, ${counts[crashed]} crashed, ${counts[hung]} hung," \
    "${counts[over-memory]} over memory$([ "$saves" = 1 ] && echo ", ${counts[level-select]} passed at the level select" \
        "(the damage took the stage request), ${counts[no-stage]} without the stage," \
        "${counts[unlogged]} with an unlogged damaged key, ${counts[lost]} with a lost key")$(
        [ "$saves" = 1 ] || [ "$count" = 0 ] || echo "; $read_damaged mutants read their damaged file")$(
        [ "${counts[unreached]}" = 0 ] || echo "; ${counts[unreached]} kept inputs no longer reach what they damage") (failures kept in $work/failures)"
allowed=$((counts[passed] + counts[level-select]))
[ "$strict" = 1 ] || allowed=$((allowed + ${counts[refused]} + ${counts[script-exception]}))
# A kept input is a mended fault: it passes whole, without the leave the
# fresh mutants have to be refused or to end on a script exception.
kept_failed=0
for result in "$work"/results/kept-*; do
    [ -f "$result" ] || continue
    outcome=$(cut -d' ' -f1 "$result")
    if [ "$outcome" != passed ] && [ "$outcome" != level-select ]; then
        echo "fuzz-player: the kept input $(basename "$result") did not pass"
        kept_failed=$((kept_failed + 1))
    fi
done
[ "$total" -eq "$allowed" ] && [ "$total" -eq "${#names[@]}" ] && [ "$kept_failed" -eq 0 ]
