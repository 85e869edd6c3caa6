# A battle sent to the background and the program restarted (cmake -P): builds
# the sample, seeds a run with the bot at speed 1, sends the program to the
# background at tick BACKGROUND of the first stage and stops it soon after.
# Then the bot is turned off (the automatic player restarts every level it
# joins, a restored one too) and the program is started twice more on the
# same preferences, as every launch starts (the title, the events file's tap
# on Play, the level select starting the stage), each time sent to the
# background and stopped: once at tick EARLY, when the battle is restored but
# its cover has not lifted, and once at tick LATER, in play. Each save must
# hold the restored battle: the first save's towers, its wave index and kills
# unchanged after the early stop, and no fewer after the later one. A start
# that played the stage afresh would have no tower (nobody builds one).
#   BUILDER       the velto-content program
#   PLAYER        the game's program (tovanix)
#   WORK          a scratch folder (replaced)
#   PYTHON        a Python 3 interpreter
#   RECORDS_CHECK Tools/ContentBuilder/Tests/saved_records_check.py, which
#                 parses every stored XML record with a strict parser
#   SAVED_BATTLE  Tools/ContentBuilder/Tests/saved_battle.py, which reads
#                 the saved battle's tower count, wave index and kills
#   DAMAGE        Tools/ContentBuilder/Tests/damage_preference.py, which
#                 writes one stored value (here a valid one)
#   EVENTS        the events file of a launch (Data/run_events.txt)
#   BACKGROUND    the tick of the first run's background event
#   EARLY, LATER  the ticks of the restarted runs' background events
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
execute_process(COMMAND ${BUILDER} seed ${preferences} --watch RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content seed failed (${status}): ${out}${err}")
endif()

# Runs the player until a background event at tick `at` and stops it just
# after; `stage` is passed as -stage when not empty, else the launch's events
# come first. The saved battle it left is read into saved_<name> ("resume R
# towers T wave W kills K").
function(run_until_background name at stage)
    set(stage_arguments "")
    set(events "")
    if(stage)
        set(stage_arguments -stage ${stage})
    else()
        file(READ ${EVENTS} events)
    endif()
    file(WRITE ${WORK}/${name}_events.txt "${events}${at} background\n")
    math(EXPR frames "${at} + 10")
    execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle ${stage_arguments} -fakeclock -seed 7
        -frames ${frames} -report -events ${WORK}/${name}_events.txt
        WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    set(text "${out}${err}")
    if(NOT text MATCHES "applicationDidEnterBackground")
        message(FATAL_ERROR "the ${name} run was not sent to the background (status ${status}):\n${text}")
    endif()
    string(FIND "${text}" "Exception" at_exception)
    if(NOT at_exception EQUAL -1)
        message(FATAL_ERROR "the ${name} run logged an exception:\n${text}")
    endif()
    execute_process(COMMAND ${PYTHON} ${SAVED_BATTLE} ${preferences}/preferences.json
        RESULT_VARIABLE status OUTPUT_VARIABLE saved ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${name} run's save could not be read: ${saved}${err}")
    endif()
    string(STRIP "${saved}" saved)
    message(STATUS "${name}: ${saved}")
    set(saved_${name} "${saved}" PARENT_SCOPE)
    set(text_${name} "${text}" PARENT_SCOPE)
endfunction()

# The build opens at the title; "-stage" starts the first run at the stage
# itself, so its ticks count from the stage's start, not from the menus.
run_until_background(first ${BACKGROUND} Stage_11)
if(NOT text_first MATCHES "tovanix: stage [^ \n]+ not finished")
    message(FATAL_ERROR "the first run did not stop inside the battle:\n${text_first}")
endif()
if(NOT saved_first MATCHES "^resume 1 towers ([0-9]+) wave ([0-9]+) kills ([0-9]+)$")
    message(FATAL_ERROR "the first run saved no battle: ${saved_first}")
endif()
set(towers ${CMAKE_MATCH_1})
set(wave ${CMAKE_MATCH_2})
set(kills ${CMAKE_MATCH_3})
if(towers EQUAL 0 OR kills EQUAL 0)
    message(FATAL_ERROR "the first run's battle has no tower or no kill to come back: ${saved_first}")
endif()
# Every record the battle's save stored is well-formed XML.
execute_process(COMMAND ${PYTHON} ${RECORDS_CHECK} ${preferences}/preferences.json 3
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the saved battle's records: ${out}${err}")
endif()

# Each later start with the bot off, at speed 1, and the level select asked
# to start the stage; the saved battle is left as it is.
function(seed_without_bot)
    execute_process(COMMAND ${BUILDER} seed ${preferences} --without-bot RESULT_VARIABLE status
        OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velto-content seed --without-bot failed (${status}): ${out}${err}")
    endif()
    execute_process(COMMAND ${PYTHON} ${DAMAGE} ${preferences}/preferences.json DebugSpeedSetting 1
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the speed could not be set (${status}): ${out}${err}")
    endif()
endfunction()

seed_without_bot()
run_until_background(early ${EARLY} "")
if(NOT saved_early STREQUAL "resume 1 towers ${towers} wave ${wave} kills ${kills}")
    message(FATAL_ERROR "the battle restored and sent to the background before play is not the saved one:\n"
        "  saved    ${saved_first}\n  restored ${saved_early}\n${text_early}")
endif()

seed_without_bot()
run_until_background(later ${LATER} "")
set(played_on FALSE)
if(saved_later MATCHES "^resume 1 towers ([0-9]+) wave ([0-9]+) kills ([0-9]+)$")
    if(CMAKE_MATCH_1 EQUAL towers AND NOT CMAKE_MATCH_2 LESS wave AND NOT CMAKE_MATCH_3 LESS kills)
        set(played_on TRUE)
    endif()
endif()
if(NOT played_on)
    message(FATAL_ERROR "the restarted run did not play on from the saved battle:\n"
        "  saved  ${saved_first}\n  played ${saved_later}\n${text_later}")
endif()
file(REMOVE_RECURSE ${WORK})
