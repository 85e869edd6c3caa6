# Builds ScriptOrderScene and plays it with the game's program (cmake -P,
# headless, fake clock, "-trace"). Two game objects start inactive, each with
# a copy of two singleton scripts stored with execution orders -100
# (tovanix.HelperClass) and 100 (tovanix.Message), the copies in the two
# possible file orders; a CinematicBars per holder activates it at its Start.
# Each copy's Awake finds the scene's first instance and prints its own name,
# so the run shows the order the activation woke them in: the order their
# scripts store, whatever their instance IDs.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   CONTENT   the scene's sources
#   WORK      a scratch folder (replaced)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK} ${CONTENT})
execute_process(COMMAND ${PLAYER} -batchmode -fakeclock -trace -bundle ${WORK}/bundle -frames 20
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the run ended with status ${status}:\n${text}")
endif()
string(FIND "${text}" "scene loaded: " at)
if(at EQUAL -1)
    message(FATAL_ERROR "the trace names no loaded scene:\n${text}")
endif()
string(FIND "${text}" "Exception" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the run raised a script exception:\n${text}")
endif()
# The player's log reaches both streams: the order is read from the one the
# trace lines are on.
string(REGEX MATCHALL "A second instance replaces the first: [^\n]*" woken "${out}")
set(wanted "A second instance replaces the first: Helper copy;A second instance replaces the first: Relay copy;A second instance replaces the first: Helper copy 2;A second instance replaces the first: Relay copy 2")
if(NOT woken STREQUAL wanted)
    string(REPLACE ";" "\n  " woken_lines "${woken}")
    string(REPLACE ";" "\n  " wanted_lines "${wanted}")
    message(FATAL_ERROR "the copies woke as\n  ${woken_lines}\nwanted\n  ${wanted_lines}\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
