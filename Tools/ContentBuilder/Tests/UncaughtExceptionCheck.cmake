# Builds UncaughtExceptionScene and plays it with the game's program (cmake -P,
# headless without graphics, fake clock): its one game object carries a
# tovanix.AlphaBlinker and no renderer, so the blinker's Awake raises a
# NullReferenceException that no script catches. Script exceptions are fatal
# in the player: the run must end with the documented status 6 (not a signal)
# after a line naming the exception, the script's class and method, and the
# game object's name and instance ID.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   CONTENT   the scene's sources
#   WORK      a scratch folder (replaced)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK} ${CONTENT})
execute_process(COMMAND ${PLAYER} -batchmode -fakeclock -bundle ${WORK}/bundle -frames 20
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status STREQUAL "6")
    message(FATAL_ERROR "the run ended with status ${status}, not 6:\n${text}")
endif()
string(REGEX MATCH "Uncaught script exception System\\.NullReferenceException \\([^)]*\\) in tovanix\\.AlphaBlinker\\.Awake on game object \"Blinker\" \\(instance ID -?[0-9]+, component -?[0-9]+\\); the player stops" report "${text}")
if(NOT report)
    message(FATAL_ERROR "no report naming the exception, the script's method and the game object:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
