# Builds the sample content and plays it headless with the game's program
# (cmake -P): the run must stop at the frame limit before the stage ends (the
# run report's status 4), raise no script exception, make every script
# component of the sample level, and its level scripts must run: the report
# names the stage the level script took from its scene.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   WORK      a scratch folder (replaced): the bundle, and the home, library and
#             caches folders of the run, so nothing outside it is touched
#   FRAMES    the frame limit
#   SERVICES  the services the player names at start-up as not present, as
#             it prints them (sorted, comma-separated): the owner services of
#             modules not built yet. A module that exists but does not
#             register its service makes the list grow, and this fails.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(ENV{VELTO_LIBRARY_PATH} ${WORK}/home/library)
set(ENV{VELTO_CACHES_PATH} ${WORK}/home/caches)
# The build opens at the title; "-stage" starts the run at the stage
# itself, so ticks count from the stage's start, not from the menus.
execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -frames ${FRAMES} -report
    WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
set(text "${out}${err}")
if(NOT status STREQUAL "4")
    message(FATAL_ERROR "the run ended with status ${status}, not the frame limit's 4:\n${text}")
endif()
# The sample's sources play through its mixer: neither the mixer nor a
# group's output may fail to resolve.
foreach(unwanted "Exception" "could not be instantiated" "is not attached to the script runtime"
        "Mixer is not initialized" "Invalid AudioMixerGroup output" "AudioMixer::BuildConstant")
    string(FIND "${text}" "${unwanted}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the run logged \"${unwanted}\":\n${text}")
    endif()
endforeach()
# The engine's class caches find every class and method they require in the
# engine's script image.
string(REGEX MATCH "Unable to find [^\n]*" lookup "${text}")
if(lookup)
    message(FATAL_ERROR "a class cache lacks an entry of the engine image: ${lookup}\n${text}")
endif()
if(DEFINED SERVICES)
    string(REGEX MATCH "Services not present: [^\n]*" line "${text}")
    if(NOT line STREQUAL "Services not present: ${SERVICES}")
        message(FATAL_ERROR "start-up named other services as not present:\n  ${line}\nwanted\n  Services not present: ${SERVICES}")
    endif()
endif()
string(FIND "${text}" "tovanix: stage Stage_11 not finished: the player stopped after ${FRAMES} ticks" at)
if(at EQUAL -1)
    message(FATAL_ERROR "no report of the level's stage:\n${text}")
endif()
# The start-up scene began a play session, kept in the preferences; the
# player drives cloud requests every frame but installs no cloud services
# manager: no service folder is made, so no event is archived or sent.
file(READ ${WORK}/home/library/Preferences/preferences.json preferences)
foreach(key velto.player_sessionid velto.player_session_elapsed_time velto.player_session_background_time)
    string(FIND "${preferences}" "\"${key}\"" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the run kept no ${key} in the preferences:\n${preferences}")
    endif()
endforeach()
foreach(folder ${WORK}/home/library/Documents/Velto ${WORK}/home/caches/Velto)
    if(EXISTS ${folder})
        message(FATAL_ERROR "the run made a cloud service folder: ${folder}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
