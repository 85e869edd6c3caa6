# Preferences across runs of a process (cmake -P): PROGRAM is
# velto_prefs_runs, FOLDER a scratch folder. Run 1 writes and syncs, run 2
# reads, run 3 deletes everything, run 4 reads again.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
set(prefs ${FOLDER}/preferences.json)

function(run_prefs mode out_var)
    execute_process(COMMAND ${PROGRAM} ${mode} ${prefs} RESULT_VARIABLE status OUTPUT_VARIABLE out
        ERROR_VARIABLE err TIMEOUT 60)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "run '${mode}' exited with ${status}:\n${out}${err}")
    endif()
    if(NOT err STREQUAL "")
        message(FATAL_ERROR "run '${mode}' logged:\n${err}")
    endif()
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_text what got wanted)
    if(NOT got STREQUAL wanted)
        message(FATAL_ERROR "${what}:\n${got}\nwanted:\n${wanted}")
    endif()
endfunction()

run_prefs(write ignored)
run_prefs(read stored)
expect_text("the run after the writing one" "${stored}"
"GetInt(a_b, 0) -1
GetInt(f, 7) 7
GetFloat(a_b, 2) 2
GetFloat(f, 0) 1.5
GetString(f, d) d
GetString(s, -) ü
HasKey a_b 1 f 1 s 1
")
run_prefs(clear ignored)
run_prefs(read cleared)
expect_text("the run after DeleteAll" "${cleared}"
"GetInt(a_b, 0) 0
GetInt(f, 7) 7
GetFloat(a_b, 2) 2
GetFloat(f, 0) 0
GetString(f, d) d
GetString(s, -) -
HasKey a_b 0 f 0 s 0
")
file(REMOVE_RECURSE ${FOLDER})
