# Runs a fuzz target that keeps files in a folder of its process over one input,
# with TMPDIR a scratch folder holding a folder left by a process that is gone
# (an id no process has) and one of a running process (init). The gone
# process's folder must be removed, the running one's kept, and the target's
# own folder removed at its exit.
# TARGET, where given, names the target in a program of several.
#   cmake -DPROGRAM=<path> [-DTARGET=<name>] -DSCRATCH=<folder> -DTAG=<tag> -P ExpectFoldersSwept.cmake
file(REMOVE_RECURSE ${SCRATCH})
set(gone ${SCRATCH}/velto-fuzz-${TAG}-999999999)
set(running ${SCRATCH}/velto-fuzz-${TAG}-1)
file(WRITE ${gone}/preferences.json "left by a crash")
file(WRITE ${running}/preferences.json "in use")
file(WRITE ${SCRATCH}/input "{}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH} ${PROGRAM} ${TARGET} -runs=0 ${SCRATCH}/input
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${result}): ${errors}")
endif()
if(EXISTS ${gone})
    message(FATAL_ERROR "the folder of a process that is gone was kept: ${gone}")
endif()
if(NOT EXISTS ${running}/preferences.json)
    message(FATAL_ERROR "the folder of a running process was removed: ${running}")
endif()
file(GLOB left LIST_DIRECTORIES true ${SCRATCH}/velto-fuzz-*)
list(REMOVE_ITEM left ${running})
if(left)
    message(FATAL_ERROR "the target left its folder at exit: ${left}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
