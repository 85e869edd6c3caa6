# Runs a replay program of several targets with a target name it refuses and
# checks that it fails with status 2 and every text of EXPECT (a list) on
# standard error.
#   cmake -DPROGRAM=<path> -DTARGET=<name> "-DEXPECT=<text>;<text>" -P ExpectReplayRefusal.cmake
execute_process(COMMAND ${PROGRAM} ${TARGET} -runs=0
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${errors}")
if(NOT result EQUAL 2)
    message(FATAL_ERROR "${PROGRAM} ${TARGET}: exit ${result}, expected 2")
endif()
foreach(text IN LISTS EXPECT)
    string(FIND "${errors}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} ${TARGET}: the message lacks \"${text}\"")
    endif()
endforeach()
