# Builds HelloCube with the colour cycler's renderer left out, so each tap on
# the button raises the same null reference in the cycler's handler (logged,
# not fatal: the event system catches it), taps three times and plays
# headless (cmake -P): the exception's report is printed once, in full,
# not once per tap.
#   BUILDER   the game's content tool
#   PLAYER    the game's program
#   CONTENT   the game's sources
#   WORK      a scratch folder (replaced)
file(REMOVE_RECURSE ${WORK})
file(COPY ${CONTENT}/ DESTINATION ${WORK}/sources)
file(READ ${WORK}/sources/level0.json scene)
string(REPLACE "\"target\": \"Cube/MeshRenderer\", " "" broken "${scene}")
if(broken STREQUAL scene)
    message(FATAL_ERROR "the scene has no colour cycler's target to leave out")
endif()
file(WRITE ${WORK}/sources/level0.json "${broken}")
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/PlayerRunSupport.cmake)
velto_build_content_for_run(${BUILDER} ${WORK}/run ${WORK}/sources)
file(WRITE ${WORK}/taps.txt "20 touch 1 down 333 340\n24 touch 1 up 333 340\n40 touch 1 down 333 340\n44 touch 1 up 333 340\n60 touch 1 down 333 340\n64 touch 1 up 333 340\n")
execute_process(COMMAND ${PLAYER} -headless -fakeclock -bundle ${WORK}/run/bundle -frames 90 -events ${WORK}/taps.txt
    WORKING_DIRECTORY ${WORK}/run/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
set(text "${out}${err}")
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the run ended with status ${status}, not 0:\n${text}")
endif()
# The log reaches standard output (and, through a pipe, standard error as
# well): the reports are counted on the first.
string(REGEX MATCHALL "System\\.NullReferenceException: The reference is null\\.[\r\n]+hello::ColourCycler::NextColour" reports "${out}")
list(LENGTH reports count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the tapped handler's exception was reported ${count} times, not once:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
