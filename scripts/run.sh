#!/usr/bin/env bash
# Installs what is missing, builds the release configuration, builds the sample
# content from Data/ with velto-content, seeds the run's preferences and starts
# the game's program (tovanix) at the sample's first scene: the title, which
# hands over through the loader to the main menu; its Play leads to the level
# select and from there to the first stage.
#
#   scripts/run.sh              with a display ($DISPLAY or $WAYLAND_DISPLAY
#                               set and reachable): opens the window; you tap
#                               Play, pick the first stage on the level select
#                               and play it with the mouse at speed 1; without
#                               a display, the same as --headless
#   scripts/run.sh --bot        opens the window; after your tap on Play the
#                               level select starts the first stage by itself
#                               and the automatic player plays it while you
#                               watch
#   scripts/run.sh --headless   no window ("-batchmode"): the events file
#                               Data/run_events.txt taps Play, the level select
#                               starts the seeded first stage by itself and the
#                               debug window's bot plays it on the fake clock
#                               (frames of 1/60 s, as fast as the machine
#                               allows) with a fixed seed; the run ends when
#                               the level's end screen shows, with one line
#                               giving the result; exit status 0 only for a
#                               won stage
#
# Windowed runs go by the wall clock and end when the window is closed. Every
# run keeps its home, preferences and caches under build/release/tovanix_run,
# so it never touches the user's own. Other arguments go to the player (e.g.
# -trace, -frames N; see Classes/PlayerMain.cpp and Scripts/Game/GameMain.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=
args=()
for arg in "$@"; do
    case "$arg" in
        --bot) mode=bot ;;
        --headless) mode=headless ;;
        *) args+=("$arg") ;;
    esac
done

# True when a display server answers: an X server that xdpyinfo can talk to
# (or, without xdpyinfo, whose local socket exists), or a Wayland socket.
display_reachable() {
    if [[ -n "${DISPLAY:-}" ]]; then
        if command -v xdpyinfo >/dev/null 2>&1; then
            xdpyinfo >/dev/null 2>&1 && return 0
        else
            local number=${DISPLAY#*:}
            number=${number%%.*}
            [[ "${DISPLAY%%:*}" == "" && -S /tmp/.X11-unix/X$number ]] && return 0
        fi
    fi
    if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
        local socket=$WAYLAND_DISPLAY
        [[ "$socket" == /* ]] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
        [[ -S "$socket" ]] && return 0
    fi
    return 1
}

if [[ -z "$mode" ]]; then
    if display_reachable; then
        mode=play
    else
        echo "run.sh: no display reachable; the bot plays the stage headless" >&2
        mode=headless
    fi
elif [[ "$mode" == bot ]] && ! display_reachable; then
    echo "run.sh: --bot needs a display (\$DISPLAY or \$WAYLAND_DISPLAY); use --headless without one" >&2
    exit 2
fi

scripts/install-deps.sh

# The same configuration scripts/test.sh tests (build/release); only the
# programs run here are built.
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 ${VELTO_DEBUG_INFO:--g1} -DNDEBUG" \
    -DVELTO_SANITIZE=OFF \
    -DVELTO_MALLOC_ALL_LABELS=OFF \
    -DVELTO_BUILD_TESTS=ON \
    -DVELTO_BUILD_BENCHMARKS=ON
cmake --build build/release --target tovanix velto-content

run=$PWD/build/release/tovanix_run
rm -rf "$run"
mkdir -p "$run/home"
export HOME=$run/home
export XDG_DATA_HOME=$run/home/data XDG_CACHE_HOME=$run/home/cache XDG_CONFIG_HOME=$run/home/config
export VELTO_LIBRARY_PATH=$run/home/library VELTO_CACHES_PATH=$run/home/caches

content=build/release/Tools/ContentBuilder/velto-content
events=$PWD/Data/run_events.txt
player=$run/../Scripts/Game/tovanix
"$content" build "$run/bundle/Data"
case "$mode" in
    play)
        # Speed 1, no bot, and no stage request: the level select waits for you.
        "$content" seed "$VELTO_LIBRARY_PATH/Preferences" --play
        cd "$run/bundle"
        exec "$player" -bundle "$run/bundle" ${args[@]+"${args[@]}"}
        ;;
    bot)
        # The bot at speed 1, so a person can follow it.
        "$content" seed "$VELTO_LIBRARY_PATH/Preferences" --watch
        cd "$run/bundle"
        exec "$player" -bundle "$run/bundle" ${args[@]+"${args[@]}"}
        ;;
    headless)
        "$content" seed "$VELTO_LIBRARY_PATH/Preferences"
        cd "$run/bundle"
        exec "$player" -batchmode -bundle "$run/bundle" -fakeclock -seed 7 -frames 20000 -report -events "$events" \
            ${args[@]+"${args[@]}"}
        ;;
esac
