# Shared by the `cmake -P` checks that build content and run the game's
# program on it: replaces the scratch folder, builds the data folder
# (<work>/bundle/Data) from the given sources (the sample's when CONTENT is
# empty) and gives the run a home of its own under <work>/home, as
# scripts/run.sh does.
function(velto_build_content_for_run builder work content)
    file(REMOVE_RECURSE ${work})
    set(data)
    if(content)
        set(data --data ${content})
    endif()
    execute_process(COMMAND ${builder} build ${work}/bundle/Data ${data} RESULT_VARIABLE status
        OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
    endif()
    file(MAKE_DIRECTORY ${work}/home)
    set(ENV{HOME} ${work}/home)
    set(ENV{XDG_DATA_HOME} ${work}/home/data)
    set(ENV{XDG_CACHE_HOME} ${work}/home/cache)
    set(ENV{XDG_CONFIG_HOME} ${work}/home/config)
    set(ENV{VELTO_LIBRARY_PATH} ${work}/home/library)
    set(ENV{VELTO_CACHES_PATH} ${work}/home/caches)
endfunction()
