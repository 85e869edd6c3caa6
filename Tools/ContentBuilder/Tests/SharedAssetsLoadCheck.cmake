# Plays the sample content with a larger shared file (cmake -P): the sample's
# sources with meshes of real geometry and game objects carrying a mesh, a
# renderer and a script component added to "sharedassets0.assets", so that the
# loading thread reads script components tolerantly across many cache blocks of
# the file while it reads the scripts they name from its end (the GUI scene's
# touch controller names the screen stack stored beside it, a script
# component read at once with its script). The first stage's scene
# is loaded RUNS times, each in a fresh player process: every run must stop at
# the frame limit (the run report's status 4), report no damaged file and no
# script exception, run the level's scripts (the report names the stage the
# level script took from its scene) and, in a ThreadSanitizer build, report
# nothing.
#   BUILDER   the velto-content program
#   PLAYER    the game's program (tovanix)
#   DATA      the sample's source folder (Data/)
#   WORK      a scratch folder (replaced)
#   RUNS      how many runs
#   FRAMES    the frame limit of each run
file(REMOVE_RECURSE ${WORK})
file(COPY ${DATA}/ DESTINATION ${WORK}/data)

# Meshes of VERTICES vertices (positions only, corners of the unit cube) and as
# many triangles.
if(NOT VERTICES)
    set(VERTICES 256)
endif()
set(vertex_count ${VERTICES})
math(EXPR last_vertex "${vertex_count} - 1")
math(EXPR last_corner "${vertex_count} * 3 - 1")
math(EXPR index_count "${vertex_count} * 3")
set(vertex_bytes)
foreach(vertex RANGE ${last_vertex})
    foreach(axis 1 2 4)
        math(EXPR bit "(${vertex} / ${axis}) % 2")
        if(bit)
            list(APPEND vertex_bytes 0 0 128 63) # 1.0f
        else()
            list(APPEND vertex_bytes 0 0 0 0)
        endif()
    endforeach()
endforeach()
set(index_bytes)
foreach(corner RANGE ${last_corner})
    math(EXPR index "(${corner} * 7) % ${vertex_count}")
    math(EXPR low "${index} % 256")
    math(EXPR high "${index} / 256")
    list(APPEND index_bytes ${low} ${high})
endforeach()
list(JOIN vertex_bytes "," vertex_json)
list(JOIN index_bytes "," index_json)
set(empty_channel [[{"stream": 0, "offset": 0, "format": 0, "dimension": 0}]])
set(channels "{\"stream\": 0, \"offset\": 0, \"format\": 0, \"dimension\": 3}")
foreach(channel RANGE 1 7)
    string(APPEND channels ", ${empty_channel}")
endforeach()

set(shared ${WORK}/data/sharedassets0.assets.json)
file(READ ${shared} content)
string(JSON count LENGTH "${content}" objects)
foreach(copy RANGE 3)
    set(mesh "{\"class\": \"Mesh\", \"name\": \"LoadCheckMesh${copy}\", \"fields\": {
        \"m_IndexBuffer\": [${index_json}],
        \"m_SubMeshes\": [{\"firstByte\": 0, \"indexCount\": ${index_count}, \"topology\": 0, \"firstVertex\": 0,
            \"vertexCount\": ${vertex_count}}],
        \"m_VertexData\": {\"m_CurrentChannels\": 1, \"m_VertexCount\": ${vertex_count},
            \"m_Channels\": [${channels}], \"m_DataSize\": [${vertex_json}]}}}")
    set(holder "{\"gameObject\": \"LoadCheckHolder${copy}\", \"components\": [
        {\"class\": \"MeshFilter\", \"fields\": {\"m_Mesh\": \"LoadCheckMesh${copy}\"}}, {\"class\": \"MeshRenderer\"},
        {\"script\": \"tovanix.Monster\", \"fields\": {\"speed\": 100, \"minSpeed\": 40, \"maxHealth\": 20,
            \"monsterType\": 0, \"radius\": 0.5, \"healthDrainTime\": 0.5, \"minScale\": 0.3}}]}")
    string(JSON content SET "${content}" objects ${count} "${mesh}")
    math(EXPR count "${count} + 1")
    string(JSON content SET "${content}" objects ${count} "${holder}")
    math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${shared} "${content}")


execute_process(COMMAND ${BUILDER} build ${WORK}/bundle/Data --data ${WORK}/data RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "velto-content build failed (${status}): ${out}${err}")
endif()
file(SIZE ${WORK}/bundle/Data/sharedassets0.assets shared_size)
message("sharedassets0.assets: ${shared_size} bytes")

file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(ENV{VELTO_LIBRARY_PATH} ${WORK}/home/library)
set(ENV{VELTO_CACHES_PATH} ${WORK}/home/caches)
set(failed 0)
set(report)
foreach(run RANGE 1 ${RUNS})
    # The build opens at the title; "-stage" starts the run at the stage
    # itself, so ticks count from the stage's start, not from the menus.
    execute_process(COMMAND ${PLAYER} -batchmode -bundle ${WORK}/bundle -stage Stage_11 -fakeclock -seed 7 -frames ${FRAMES} -report
        WORKING_DIRECTORY ${WORK}/bundle RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    set(text "${out}${err}")
    set(problem)
    if(NOT status STREQUAL "4")
        set(problem "status ${status}")
    endif()
    foreach(unwanted "is corrupted!" "Exception" "damaged stored geometry" "ThreadSanitizer")
        string(FIND "${text}" "${unwanted}" at)
        if(NOT at EQUAL -1)
            list(APPEND problem "\"${unwanted}\"")
        endif()
    endforeach()
    string(FIND "${text}" "tovanix: stage Stage_11 not finished" at)
    if(at EQUAL -1)
        list(APPEND problem "the level's scripts did not run")
    endif()
    if(problem)
        math(EXPR failed "${failed} + 1")
        string(APPEND report "run ${run}: ${problem}\n${text}\n")
    endif()
endforeach()
if(NOT failed EQUAL 0)
    message(FATAL_ERROR "${failed} of ${RUNS} runs failed:\n${report}")
endif()
message("${RUNS} of ${RUNS} runs loaded the scene cleanly")
file(REMOVE_RECURSE ${WORK})
