# A battle sent to the background and the program restarted (cmake -P): builds
# the sample, seeds a run with the bot at speed 1, sends the program to the
# background at tick BACKGROUND of the first stage and stops it soon after,
# then starts it again on the same preferences. The second run must bring the
# saved battle back and play it to its end: a result line for the stage.
#   BUILDER     the velto-content program
#   PLAYER      the game's program (tovanix)
#   WORK        a scratch folder (replaced)
#   PYTHON      a Python 3 interpreter
#   RECORDS_CHECK  Tools/ContentBuilder/Tests/saved_records_check.py, which
#               parses every stored XML record with a strict parser
#   BACKGROUND  the tick of the background event
#   FRAMES      the second run's length in ticks
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(ENV{VELTO_LIBRARY_PATH} ${WORK}/home/library)
set(ENV{VELTO_CACHES_PATH} ${WORK}/home/caches)
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${BUILDER} seed ${WORK}/home/library/Preferences --watch RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
endif()
file(WRITE ${WORK}/background_events.txt "${BACKGROUND} background\n")
math(EXPR first_frames "${BACKGROUND} + 10")
# The build opens at the title; "-stage" starts the run at the stage
# itself, so ticks count from the stage's start, not from the menus.
execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -fakeclock -seed 7 -frames ${first_frames}
    -report -events ${WORK}/background_events.txt
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
set(text "${out}${err}")
if(NOT text MATCHES "tovanix: stage [^ \n]+ not finished")
    message(FATAL_ERROR "the first run did not stop inside the battle (status ${status}):\n${text}")
endif()
if(NOT text MATCHES "applicationDidEnterBackground")
    message(FATAL_ERROR "the first run was not sent to the background:\n${text}")
endif()
string(REGEX MATCH "tovanix: stage ([^ \n]+)" first_line "${text}")
set(stage "${CMAKE_MATCH_1}")
# Every record the battle's save stored is well-formed XML.
execute_process(COMMAND ${PYTHON} ${RECORDS_CHECK} ${WORK}/home/library/Preferences/preferences.json 3
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the saved battle's records: ${out}${err}")
endif()

execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -fakeclock -seed 7 -frames ${FRAMES} -report
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
set(text "${out}${err}")
string(REGEX MATCH "tovanix: stage [^\n]*" line "${text}")
if(NOT line MATCHES "^tovanix: stage ${stage} result (won|lost) ")
    message(FATAL_ERROR "the restarted run did not finish the saved battle of ${stage} (status ${status}):\n"
        "  ${line}\n${text}")
endif()
string(FIND "${text}" "Exception" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the restarted run logged an exception:\n${text}")
endif()
message(STATUS "${line}")
file(REMOVE_RECURSE ${WORK})
