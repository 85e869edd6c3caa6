# Builds the sample content, seeds the preferences of a headless bot run and
# lets the game's program play one stage of the catalogue (cmake -P) on the
# fake clock with a fixed seed: the run's result line must name the stage and
# say it was won, and the program must exit 0, with no script exception, none
# of the lines of a wave missing its sound set or creature animation, and no
# write refused as out of bounds (a mesh given texture coordinates that do not
# fit its vertices, say).
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   DATA      the content sources (Data/)
#   STAGE     the stage key, as the catalogue names it
#   WORK      a scratch folder (replaced): the bundle and the run's home,
#             library and caches folders, so nothing outside it is touched
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(ENV{VELTO_LIBRARY_PATH} ${WORK}/home/library)
set(ENV{VELTO_CACHES_PATH} ${WORK}/home/caches)
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data --data ${DATA} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${BUILDER} seed ${WORK}/home/library/Preferences --data ${DATA} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -fakeclock -seed 7 -frames 20000 -report
    -stage ${STAGE} WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 1200)
set(text "${out}${err}")
string(REGEX MATCH "tovanix: stage [^\n]*" line "${text}")
if(NOT line MATCHES "^tovanix: stage ${STAGE} result won ")
    message(FATAL_ERROR "the bot did not win ${STAGE} (status ${status}):\n  ${line}\n${text}")
endif()
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the won run of ${STAGE} ended with status ${status}:\n${text}")
endif()
foreach(unwanted "Exception" "the wave has no sound set" "the wave has no creature animation" "is out of bounds")
    string(FIND "${text}" "${unwanted}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the run of ${STAGE} logged \"${unwanted}\":\n${text}")
    endif()
endforeach()
message(STATUS "${line}")
file(REMOVE_RECURSE ${WORK})
