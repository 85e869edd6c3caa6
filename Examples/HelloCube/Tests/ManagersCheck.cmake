# Builds HelloCube, whose global managers' source leaves the delayed-call
# manager out, and plays a few traced passes in batch mode (cmake -P): the
# builder adds the manager, so no pass reports it missing (without it no
# coroutine resumes: the button's tint would never finish).
#   BUILDER   the game's content tool
#   PLAYER    the game's program
#   CONTENT   the game's sources
#   WORK      a scratch folder (replaced)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK} ${CONTENT})
execute_process(COMMAND ${PLAYER} -batchmode -fakeclock -trace -bundle ${WORK}/bundle -frames 5
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the run ended with status ${status}, not 0:\n${text}")
endif()
string(FIND "${text}" "PlayerLoop pass 3 " passes)
string(FIND "${text}" "no delayed-call manager" missing)
if(passes EQUAL -1 OR NOT missing EQUAL -1)
    message(FATAL_ERROR "the traced passes ran without the delayed-call manager:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
