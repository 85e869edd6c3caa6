# Builds HelloCube, replaces its first scene's level file with bytes the
# player cannot open, and plays it in batch mode on the fake clock (cmake -P): the
# run must end at once with the failed start-up's status 1 and a line naming
# the level file, not play an empty world to the frame limit and exit 0.
#   BUILDER   the game's content tool
#   PLAYER    the game's program
#   CONTENT   the game's sources
#   WORK      a scratch folder (replaced)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK} ${CONTENT})
file(WRITE ${WORK}/bundle/Data/level0 "This is no level file: a damaged copy, or a file of another program's.\n")
execute_process(COMMAND ${PLAYER} -batchmode -fakeclock -bundle ${WORK}/bundle -frames 600
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status STREQUAL "1")
    message(FATAL_ERROR "the run ended with status ${status}, not 1:\n${text}")
endif()
string(FIND "${text}" "the first scene \"Assets/Scenes/HelloCube.velto\" cannot be loaded from the file \"level0\"" at)
if(at EQUAL -1)
    message(FATAL_ERROR "no line naming the unreadable level file:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
