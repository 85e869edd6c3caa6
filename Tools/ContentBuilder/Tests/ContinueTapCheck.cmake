# Taps the end dialog's continue button through the game's program (cmake -P):
# builds the sample, seeds the bot's run (velto-content seed), lets the bot win
# the first stage and taps continue with the mouse while the dialog shows. The
# dialog leaves for the level select, which starts the stage the bot stored:
# the log must show the first stage and then the catalogue's next one starting.
# The same run without the tap must stay on the first stage, so the tap (and
# not the bot or the dialog on its own) is what goes on.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   WORK      a scratch folder (replaced)
#   FIRST     the first stage's key
#   NEXT      the key of the stage after it in the catalogue
#   X, Y      the continue button's centre in main-view points
#   TAP       the tick of the press, after the end screen shows (on the fake
#             clock the run takes the same ticks every time)
#   FRAMES    the run's length in ticks: time for the next stage to load
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
math(EXPR release "${TAP} + 3")
set(taps "${TAP} touch 0 down ${X} ${Y}\n${release} touch 0 up ${X} ${Y}\n")
file(WRITE ${WORK}/tap_events.txt "${taps}")
file(WRITE ${WORK}/no_events.txt "")

# One headless run from freshly seeded preferences; sets <prefix>_log.
function(play prefix events_file)
    file(REMOVE_RECURSE ${WORK}/${prefix})
    file(MAKE_DIRECTORY ${WORK}/${prefix}/home)
    set(ENV{HOME} ${WORK}/${prefix}/home)
    set(ENV{XDG_DATA_HOME} ${WORK}/${prefix}/home/data)
    set(ENV{XDG_CACHE_HOME} ${WORK}/${prefix}/home/cache)
    set(ENV{XDG_CONFIG_HOME} ${WORK}/${prefix}/home/config)
    set(ENV{VELTO_LIBRARY_PATH} ${WORK}/${prefix}/home/library)
    set(ENV{VELTO_CACHES_PATH} ${WORK}/${prefix}/home/caches)
    execute_process(COMMAND ${BUILDER} seed ${WORK}/${prefix}/home/library/Preferences
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
    endif()
    # The build opens at the title; "-stage" starts the run at the stage
    # itself, so ticks count from the stage's start, not from the menus.
    execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage ${FIRST} -fakeclock -seed 7 -frames ${FRAMES}
        -events ${events_file}
        WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    set(text "${out}${err}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${prefix} run ended with status ${status}:\n${text}")
    endif()
    foreach(unwanted "Exception" "could not be instantiated" "couldn't be loaded")
        string(FIND "${text}" "${unwanted}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "the ${prefix} run logged \"${unwanted}\":\n${text}")
        endif()
    endforeach()
    set(${prefix}_log "${out}" PARENT_SCOPE)
endfunction()

play(tapped ${WORK}/tap_events.txt)
string(REGEX MATCHALL "Level: stage [^ \n]+ starts" started "${tapped_log}")
if(NOT started STREQUAL "Level: stage ${FIRST} starts;Level: stage ${NEXT} starts")
    message(FATAL_ERROR "continue did not go on from ${FIRST} to ${NEXT}; stages started: ${started}\n${tapped_log}")
endif()

play(untapped ${WORK}/no_events.txt)
string(REGEX MATCHALL "Level: stage [^ \n]+ starts" started "${untapped_log}")
if(NOT started STREQUAL "Level: stage ${FIRST} starts")
    message(FATAL_ERROR "without the tap the run left ${FIRST}; stages started: ${started}\n${untapped_log}")
endif()
file(REMOVE_RECURSE ${WORK})
