# Builds the sample and starts the game's program in a window (cmake -P under
# an X server, fake clock, "-trace"): graphics start-up warms up the graphics
# settings' preloaded shader collection, and the trace line says how many
# passes it drew. The null device of -batchmode draws none, so this runs on
# the real one.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   WORK      a scratch folder (replaced)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK} "")
execute_process(COMMAND ${PLAYER} -fakeclock -trace -bundle ${WORK}/bundle -frames 10
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the run ended with status ${status}:\n${text}")
endif()
string(REGEX MATCH "shader warm-up: ([0-9]+) passes drawn from ([0-9]+) collections" line "${out}")
if(NOT line)
    message(FATAL_ERROR "the trace has no shader warm-up line:\n${text}")
endif()
if(NOT CMAKE_MATCH_2 EQUAL 1 OR CMAKE_MATCH_1 LESS 1)
    message(FATAL_ERROR "the sample's one collection should draw its shaders' passes: ${line}\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
