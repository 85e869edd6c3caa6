# Plays the sample's first stage by hand through the game's program (cmake -P):
# builds the sample, seeds a person's run (velto-content seed --play) and
# drives the mouse and the keyboard through -events: towers dragged from the
# tower bar onto build spots, one tower's menu opened and its upgrade bought,
# the game paused and resumed with Escape. The run report's line must show the
# towers, the money left after paying for them and a won stage. The same run
# without the two Escape presses must end the same way exactly the pause's
# length of ticks earlier: the pause froze the battle and the resume let it go on.
# A third run taps the fast-forward button (top left, 25 points in from both
# edges) once the battle runs: the stage must end in fewer ticks.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   EVENTS    the events file (hand_play_events.txt: every position is there)
#   WORK      a scratch folder (replaced)
#   MONEY     the money the line must show: the stage's start money less the
#             towers' prices and the upgrade (no coin is collected)
#   TOWERS    the towers the events build
#   PAUSE     the ticks between the two Escape presses
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
file(READ ${EVENTS} events)
string(REGEX REPLACE "[^\n]*escape[^\n]*\n" "" unpaused "${events}")
file(WRITE ${WORK}/unpaused_events.txt "${unpaused}")
file(WRITE ${WORK}/fast_events.txt "${unpaused}600 touch 0 down 25 25\n602 touch 0 up 25 25\n")

# One run from freshly seeded preferences; sets <prefix>_line to the report's line.
function(play prefix events_file)
    file(REMOVE_RECURSE ${WORK}/${prefix})
    file(MAKE_DIRECTORY ${WORK}/${prefix}/home)
    set(ENV{HOME} ${WORK}/${prefix}/home)
    set(ENV{XDG_DATA_HOME} ${WORK}/${prefix}/home/data)
    set(ENV{XDG_CACHE_HOME} ${WORK}/${prefix}/home/cache)
    set(ENV{XDG_CONFIG_HOME} ${WORK}/${prefix}/home/config)
    set(ENV{VELTO_LIBRARY_PATH} ${WORK}/${prefix}/home/library)
    set(ENV{VELTO_CACHES_PATH} ${WORK}/${prefix}/home/caches)
    # The stage played before (--learnt): its first play's lessons, which
    # wait for taps and lock the tower menu, are left out.
    execute_process(COMMAND ${BUILDER} seed ${WORK}/${prefix}/home/library/Preferences --play --learnt
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velto-content seed --play failed (${status}): ${out}${err}")
    endif()
    # The build opens at the title; "-stage" starts the run at the stage
    # itself, so ticks count from the stage's start, not from the menus.
    execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -fakeclock -seed 7 -frames 20000 -report
        -events ${events_file}
        WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    set(text "${out}${err}")
    foreach(unwanted "Exception" "could not be instantiated")
        string(FIND "${text}" "${unwanted}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "the ${prefix} run logged \"${unwanted}\":\n${text}")
        endif()
    endforeach()
    string(REGEX MATCH "tovanix: stage [^\n]*" line "${out}")
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "the ${prefix} run ended with status ${status} (0: won):\n${line}\n${text}")
    endif()
    set(${prefix}_line "${line}" PARENT_SCOPE)
endfunction()

play(paused ${EVENTS})
set(pattern "^tovanix: stage Stage_11 result won score [0-9]+ lives [0-9]+/10 towers ([0-9]+) restarts 0 kills [0-9]+ coins 0 ticks ([0-9]+) money ([0-9]+)$")
if(NOT paused_line MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected result line:\n  ${paused_line}")
endif()
set(towers ${CMAKE_MATCH_1})
set(paused_ticks ${CMAKE_MATCH_2})
set(money ${CMAKE_MATCH_3})
if(NOT towers EQUAL TOWERS)
    message(FATAL_ERROR "towers ${towers}, wanted the ${TOWERS} built by hand:\n  ${paused_line}")
endif()
if(NOT money EQUAL MONEY)
    message(FATAL_ERROR "money ${money}, wanted ${MONEY} (the tower and its upgrade paid):\n  ${paused_line}")
endif()

play(unpaused ${WORK}/unpaused_events.txt)
if(NOT unpaused_line MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected result line without the pause:\n  ${unpaused_line}")
endif()
math(EXPR shifted "${CMAKE_MATCH_2} + ${PAUSE}")
string(REGEX REPLACE " ticks [0-9]+" " ticks ${shifted}" expected "${unpaused_line}")
if(NOT paused_line STREQUAL expected)
    message(FATAL_ERROR "the pause did not hold the battle for ${PAUSE} ticks:\n  with it:    ${paused_line}\n  without it: ${unpaused_line}")
endif()

play(fast ${WORK}/fast_events.txt)
if(NOT fast_line MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected result line with fast forward:\n  ${fast_line}")
endif()
set(fast_ticks ${CMAKE_MATCH_2})
string(REGEX MATCH " ticks ([0-9]+)" unused "${unpaused_line}")
if(NOT fast_ticks LESS CMAKE_MATCH_1)
    message(FATAL_ERROR "the fast-forward tap did not speed the battle up:\n  with it:    ${fast_line}\n  without it: ${unpaused_line}")
endif()
file(REMOVE_RECURSE ${WORK})
