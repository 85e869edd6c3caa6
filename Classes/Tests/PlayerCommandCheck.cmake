# Runs the player executable on a data folder written by velto_make_data and
# checks its exit status and output. Used by ctest (cmake -P):
#   MAKER, PLAYER, BUNDLE, VARIANT   the two programs, the bundle folder, the data variant
#   EVENTS                           optional events file
#   RELATIVE                         give the bundle relative to the folder the player starts in
#   FRAMES                           optional frame limit
#   EXPECT_STATUS                    the exit status wanted
#   CHECK                            "missing-settings" or "life-cycle"
file(REMOVE_RECURSE ${BUNDLE})
execute_process(COMMAND ${MAKER} ${BUNDLE} ${VARIANT} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "velto_make_data failed: ${made}")
endif()
set(start_folder ${CMAKE_CURRENT_BINARY_DIR})
if(RELATIVE)
    get_filename_component(start_folder ${BUNDLE} DIRECTORY)
    get_filename_component(bundle_name ${BUNDLE} NAME)
    set(arguments -batchmode -bundle ${bundle_name})
else()
    set(arguments -batchmode -bundle ${BUNDLE})
endif()
if(EVENTS)
    list(APPEND arguments -events ${EVENTS} -trace)
endif()
if(FRAMES)
    list(APPEND arguments -frames ${FRAMES})
endif()
# Standard output only: with output into a pipe the shell copies console text
# to standard error as well (its stand-in for the system log).
execute_process(COMMAND ${PLAYER} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${start_folder} TIMEOUT 120)
message("${out}")
message("standard error:\n${err}")
if(NOT status STREQUAL EXPECT_STATUS)
    message(FATAL_ERROR "exit status ${status}, wanted ${EXPECT_STATUS}")
endif()

if(CHECK STREQUAL "missing-settings")
    string(FIND "${out}${err}" "No GlobalGameManagers file was found at ${BUNDLE}/Data, quitting player!\n   engine intialization failed\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the missing-settings text is not in the output")
    endif()
    if(out MATCHES "Initialize engine version|PlayerLoop pass")
        message(FATAL_ERROR "the player went on after the failure")
    endif()
elseif(CHECK STREQUAL "wrong-input" OR CHECK STREQUAL "no-preload")
    # The line breaks inside the loader's text are "\r\n" (checked exactly by
    # PlayerTests); here each line of it is looked for in turn.
    if(CHECK STREQUAL "wrong-input")
        set(pieces "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1)."
            "Most likely data file is corrupted, or built with mismatching"
            "editor and platform support versions.\n   engine intialization failed\n")
    else()
        set(pieces "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n   gfx intialization failed\n")
    endif()
    # Either stream: the shell's console copy goes to standard error.
    set(rest "${out}${err}")
    foreach(piece ${pieces})
        string(FIND "${rest}" "${piece}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "\"${piece}\" is not in the output")
        endif()
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endforeach()
    if(out MATCHES "PlayerLoop pass")
        message(FATAL_ERROR "the player went on after the failure")
    endif()
elseif(CHECK STREQUAL "life-cycle")
    # The shell's trace lines, in order.
    set(rest "${out}")
    foreach(line "-> applicationDidFinishLaunching()" "-> applicationDidBecomeActive()" "Initialize engine version: "
                 "-> applicationWillResignActive()" "-> applicationDidBecomeActive()" "-> applicationWillTerminate()")
        string(FIND "${rest}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "\"${line}\" missing or out of order")
        endif()
        string(LENGTH "${line}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endforeach()
    string(REGEX MATCHALL "Initialize engine version: [^\n]*\n" banners "${out}")
    list(LENGTH banners count)
    if(NOT count EQUAL 1 OR NOT banners MATCHES "^Initialize engine version: 5\\.6\\.3f1 \\([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]\\)\n$")
        message(FATAL_ERROR "the version banner printed ${count} times or in the wrong form: ${banners}")
    endif()
    # Paused from the resign at tick 10 to the activation at tick 20: the
    # shell's own repaint inside the resign handler may run at tick 10, none after.
    string(REGEX MATCHALL "PlayerLoop pass [0-9]+ at tick [0-9]+" passes "${out}")
    list(LENGTH passes passCount)
    if(passCount LESS 5)
        message(FATAL_ERROR "only ${passCount} player-loop passes ran")
    endif()
    foreach(pass ${passes})
        string(REGEX REPLACE ".* at tick " "" tick "${pass}")
        if(tick GREATER 10 AND tick LESS 20)
            message(FATAL_ERROR "a player-loop pass ran while paused: ${pass}")
        endif()
    endforeach()
elseif(CHECK STREQUAL "started")
    if(NOT out MATCHES "Initialize engine version: ")
        message(FATAL_ERROR "the engine did not start")
    endif()
else()
    message(FATAL_ERROR "unknown CHECK ${CHECK}")
endif()
