# Tests of what a person sees: the game's program plays the sample in a window
# under xvfb-run and its captures are compared with reviewed pictures kept in
# the repository (Tools/capture/capture_test.py says how).
#
#   velto_add_capture_test(<name> PLAYER <target> BUILDER <target>
#                          REFERENCES <folder> TICKS <tick>... [FRAMES <n>]
#                          [DATA <source folder>] [STAGE <stage key>]
#                          [EVENTS <events file>] [PLAY])
#
# registers <name>: the sample (or the content sources of DATA) is built by
# BUILDER (velto-content) and played
# by PLAYER on the fake clock with seed 7 (from the stage STAGE, "-stage",
# when given, else from the build's first scene), captured at each tick and compared
# with <folder>/tick_<tick>.png within a small per-channel tolerance. On a
# mismatch the test's folder in the build tree gets tick_<tick>/actual.png and
# diff.png. Run with VELTO_UPDATE_REFERENCES=1 in the environment, the test
# writes the captures as the new references (scripts/update-captures.sh).
# EVENTS plays the file's scripted touches and keys ("-events"); PLAY seeds a
# person's run (no bot plays). Registered only where VELTO_PLAYER_CHECKS is on
# (below). The sanitizer build's programs run with the leak
# checker on (VELTO_TEST_ENVIRONMENT). Without xvfb-run no such test is
# registered.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELTO_XVFB_RUN xvfb-run)

# The player-level checks of what a person sees (these capture comparisons,
# the menu walks and the scripted plays read from frames) are registered in
# one configuration: the optimised build, the engine people play. They took
# most of each suite's time and prove no more the second time; what the
# sanitizer adds at player level it still gets from the player runs every
# build keeps (the sample run, the scene-change frames, the damaged-data and
# damaged-save replays, the bots' wins, the plays by hand). Every unit test
# program runs in both builds. VELTO_PLAYER_CHECKS says whether this build
# registers them; -DVELTO_SANITIZE_PLAYER_CHECKS=ON brings them into a
# sanitizer build too.
option(VELTO_SANITIZE_PLAYER_CHECKS
    "Register the capture comparisons and menu walks in a sanitizer build too" OFF)
set(VELTO_PLAYER_CHECKS ON)
if(VELTO_SANITIZE AND NOT VELTO_SANITIZE_PLAYER_CHECKS)
    set(VELTO_PLAYER_CHECKS OFF)
endif()

if(VELTO_BUILD_TESTS)
    add_test(NAME capture_compare_tests
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/Tools/capture/capture_compare_tests.py)
endif()

function(velto_add_capture_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "PLAY;LEARNT" "PLAYER;BUILDER;REFERENCES;FRAMES;DATA;STAGE;EVENTS"
        "TICKS")
    if(NOT ARG_PLAYER OR NOT ARG_BUILDER OR NOT ARG_REFERENCES OR NOT ARG_TICKS)
        message(FATAL_ERROR "velto_add_capture_test(${name}): PLAYER, BUILDER, REFERENCES and TICKS are needed")
    endif()
    if(NOT VELTO_XVFB_RUN)
        message(STATUS "${name} not registered: no xvfb-run")
        return()
    endif()
    if(NOT VELTO_PLAYER_CHECKS)
        return()
    endif()
    list(JOIN ARG_TICKS "," ticks)
    set(frames)
    if(ARG_FRAMES)
        set(frames --frames ${ARG_FRAMES})
    endif()
    set(data)
    if(ARG_DATA)
        set(data --data ${ARG_DATA})
    endif()
    set(stage)
    if(ARG_STAGE)
        set(stage --stage ${ARG_STAGE})
    endif()
    set(events)
    if(ARG_EVENTS)
        set(events --events ${ARG_EVENTS})
    endif()
    if(ARG_PLAY)
        list(APPEND events --play)
    endif()
    # A returning player's run: the stage's first-play lessons are left out.
    if(ARG_LEARNT)
        list(APPEND events --learnt)
    endif()
    # The window is the device profile's screen size; the X screen holds it.
    add_test(NAME ${name}
        COMMAND ${VELTO_XVFB_RUN} -a -s "-screen 0 1600x1000x24"
            ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/Tools/capture/capture_test.py
            --builder $<TARGET_FILE:${ARG_BUILDER}> --player $<TARGET_FILE:${ARG_PLAYER}>
            --work ${CMAKE_CURRENT_BINARY_DIR}/${name} --references ${ARG_REFERENCES} --ticks ${ticks} ${frames} ${data} ${stage}
            ${events}
            --forbid "Failed to capture screen shot" --forbid "the shell's surfaces are not wrapped"
            --forbid "GL_INVALID" --forbid "does not own this temporary stack")
    set_tests_properties(${name} PROPERTIES LABELS "gpu;windowed;capture" TIMEOUT 1800
        ENVIRONMENT "${VELTO_TEST_ENVIRONMENT}")
endfunction()
