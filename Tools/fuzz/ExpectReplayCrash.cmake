# Runs a replay program on one input that makes it crash and checks what it
# leaves on standard error: every text of EXPECT (a list) and the input's path.
#   cmake -DPROGRAM=<path> -DINPUT=<path> "-DEXPECT=<text>;<text>" -P ExpectReplayCrash.cmake
execute_process(COMMAND ${PROGRAM} -runs=0 ${INPUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${errors}")
if(result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended normally on ${INPUT}, expected a crash")
endif()
foreach(text IN LISTS EXPECT ITEMS "the failing input was ${INPUT}")
    if(text STREQUAL "")
        continue()
    endif()
    string(FIND "${errors}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} on ${INPUT}: the report lacks \"${text}\" (exit: ${result})")
    endif()
endforeach()
