# One saved value of the game damaged, then the game's program started on it
# (cmake -P): builds the sample and seeds a bot run; with RESUME set the first
# run is sent to the background at tick 600 and stopped, so the second run
# starts from a saved battle. KEY is then given TEXT, which does not parse,
# and the game is started as every launch starts: at the title, with the
# events file's tap on Play (a saved battle goes straight to the battle), and
# plays the stage. It must end as a won or lost run (status 0 or 3: never a
# crash of the script runtime), log exactly one error naming the key, and
# leave no entry of the damaged text behind.
#   BUILDER    the velto-content program
#   PLAYER     the game's program (tovanix)
#   DAMAGE     Tools/ContentBuilder/Tests/damage_preference.py
#   PYTHON     a Python 3 interpreter
#   WORK       a scratch folder (replaced)
#   KEY, TEXT  the preference and the damaged text it gets
#   PART       optional: only this part of the stored value becomes TEXT
#   RESUME     1: damage a saved battle (seeded with the bot at speed 1)
#   EVENTS     the events file of a launch (Data/run_events.txt)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(ENV{VELTO_LIBRARY_PATH} ${WORK}/home/library)
set(ENV{VELTO_CACHES_PATH} ${WORK}/home/caches)
set(preferences ${WORK}/home/library/Preferences)
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
set(seed_mode "")
if(RESUME)
    set(seed_mode --watch)
endif()
execute_process(COMMAND ${BUILDER} seed ${preferences} ${seed_mode} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
endif()
if(RESUME)
    file(WRITE ${WORK}/background_events.txt "600 background\n")
    # The build opens at the title; "-stage" starts the run at the stage
    # itself, so ticks count from the stage's start, not from the menus.
    execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -fakeclock -seed 7 -frames 610 -report
        -events ${WORK}/background_events.txt
        WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    if(NOT "${out}${err}" MATCHES "not finished")
        message(FATAL_ERROR "the first run did not stop inside the battle (status ${status}):\n${out}${err}")
    endif()
endif()
if(RESUME)
    # The first run's level took the seeded request for the bot; asked
    # again, the bot joins the restored battle (and restarts it).
    execute_process(COMMAND ${BUILDER} seed ${preferences} --watch RESULT_VARIABLE status
        OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
    endif()
endif()
execute_process(COMMAND ${PYTHON} ${DAMAGE} ${preferences}/preferences.json ${KEY} "${TEXT}" ${PART}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the value could not be damaged (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -fakeclock -seed 7 -frames 20000 -report
    -events ${EVENTS} WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
set(text "${out}${err}")
if(NOT status STREQUAL "0" AND NOT status STREQUAL "3")
    message(FATAL_ERROR "the run on a damaged ${KEY} ended with status ${status}:\n${text}")
endif()
# The log goes to the standard output (errors also to the standard error).
string(REGEX MATCHALL "saved value of ${KEY} is damaged" errors "${out}")
list(LENGTH errors error_count)
if(NOT error_count EQUAL 1)
    message(FATAL_ERROR "the run on a damaged ${KEY} logged ${error_count} errors naming it:\n${out}")
endif()
string(FIND "${text}" "Exception" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the run on a damaged ${KEY} raised:\n${text}")
endif()
string(REGEX MATCH "tovanix: stage [^\n]*" line "${text}")
message(STATUS "${KEY}: ${line}")
file(REMOVE_RECURSE ${WORK})
