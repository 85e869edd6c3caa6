# The player's "-capture <tick>:<file.png>" on the one-quad data folder of
# velto_make_data, off screen ("-headless"): a capture lands at its path
# (relative to the folder the player started in) as a PNG, a capture the run
# never reaches fails the run with status 5 and a line naming it, and bad
# uses are refused with status 2 before anything runs (cmake -P):
#   MAKER, PLAYER, WORK   the two programs and a scratch folder (replaced)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${MAKER} ${WORK}/bundle quad RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "velto_make_data failed: ${made}")
endif()
file(MAKE_DIRECTORY ${WORK}/start/pictures ${WORK}/documents)
set(ENV{VELTO_DOCUMENTS_PATH} ${WORK}/documents)
file(WRITE ${WORK}/shot_at_30.txt "30 screenshot other.png\n")

function(run_player wanted_status wanted_text)
    execute_process(COMMAND ${PLAYER} -bundle ${WORK}/bundle -fakeclock ${ARGN}
        WORKING_DIRECTORY ${WORK}/start RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
    if(NOT status STREQUAL wanted_status)
        message(FATAL_ERROR "${ARGN}: exit status ${status}, wanted ${wanted_status}\n${out}\n${err}")
    endif()
    string(FIND "${out}${err}" "${wanted_text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${ARGN}: no \"${wanted_text}\" in the output:\n${out}\n${err}")
    endif()
endfunction()

set(usage "-capture needs <tick>:<file.png> (a tick from 1)")
run_player(2 "${usage}" -headless -capture 0:a.png)
run_player(2 "${usage}" -headless -capture 30)
run_player(2 "${usage}" -headless -capture 30:a.jpg)
run_player(2 "${usage}" -headless -capture x:a.png)
run_player(2 "-capture needs <tick>:<file.png>" -headless -capture)
run_player(2 "tick 30 is captured twice" -headless -capture 30:a.png -capture 30:b.png)
run_player(2 "\"-batchmode\" creates none" -batchmode -capture 30:a.png)
run_player(2 "tick 30 has a screenshot event and a capture" -headless -events ${WORK}/shot_at_30.txt
    -capture 30:a.png)

run_player(5 "capture at tick 400 (${WORK}/start/late.png) not written: the run ended before that tick"
    -headless -frames 120 -capture 60:pictures/quad.png -capture 400:late.png)
file(READ ${WORK}/start/pictures/quad.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the capture at tick 60 is not a PNG (${signature})")
endif()
file(GLOB staged ${WORK}/documents/*)
if(staged)
    message(FATAL_ERROR "pictures left in the Documents folder: ${staged}")
endif()
if(EXISTS ${WORK}/start/late.png)
    message(FATAL_ERROR "a picture for a tick the run never reached")
endif()
file(REMOVE_RECURSE ${WORK})
