# HelloCube as a game of its own beside the engine (cmake -P): the engine's
# package installed from its build folder (already built; nothing is compiled
# again), this folder copied out, configured as its own project against the
# installed package, built (its three files), its content built and played
# headless with the hellocube_play test's captures and log checks.
#   SOURCE     Examples/HelloCube
#   ENGINE     the engine's tree, which the game's build must not reach into
#   BUILD      the engine's build folder
#   WORK       the game's folder beside it (replaced)
#   GENERATOR, BUILD_TYPE, CXX_COMPILER, CXX_FLAGS, LAUNCHER
#              the engine build's, so the game compiles as the engine did
#   PYTHON, CAPTURE
#              the interpreter and Tools/capture/capture_test.py
foreach(variable SOURCE ENGINE BUILD WORK GENERATOR BUILD_TYPE CXX_COMPILER PYTHON CAPTURE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "OutsideTreeCheck.cmake: -D${variable}=... is missing")
    endif()
endforeach()

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "${what} failed (status ${status}):\n${out}${err}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/Velto)
run("installing the engine's package" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# The package holds the engine and nothing of the Tovanix game: a game's
# content tool links the engine's builder and its own images only.
file(READ ${prefix}/lib/cmake/Velto/VeltoTargets.cmake targets)
if(targets MATCHES "Velto::game[_ ;)\"\n]")
    message(FATAL_ERROR "the engine's package holds the Tovanix game's library (Velto::game)")
endif()

file(COPY ${SOURCE}/ DESTINATION ${WORK}/HelloCube)
string(TOUPPER "${BUILD_TYPE}" build_type)
set(launcher)
if(LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run("configuring the game against the package" ${CMAKE_COMMAND} -S ${WORK}/HelloCube -B ${WORK}/build
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS_${build_type}=${CXX_FLAGS}" ${launcher} -DCMAKE_PREFIX_PATH=${prefix} -DVELTO_WERROR=ON)

# Nothing of the game's build names the engine's headers or libraries where
# the engine was built: only the installed package (read from Ninja's file).
if(EXISTS ${WORK}/build/build.ninja)
    file(READ ${WORK}/build/build.ninja commands)
    string(REPLACE "${WORK}/" "<the game's folder>/" commands "${commands}")
    foreach(inside "-I${ENGINE} " "-I${ENGINE}/" "-isystem ${ENGINE}" "${BUILD}/")
        string(FIND "${commands}" "${inside}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "the game's build reaches into the engine's tree (${inside})")
        endif()
    endforeach()
endif()
run("building the game" ${CMAKE_COMMAND} --build ${WORK}/build)

set(game ${WORK}/HelloCube)
run("playing the game" ${PYTHON} ${CAPTURE} --builder ${WORK}/build/hellocube-content
    --player ${WORK}/build/hellocube --data ${game}/Data --work ${WORK}/play --references ${game}/References
    --ticks 60,120 --player-option=-headless --player-option=-events --player-option=${game}/Data/tap_events.txt
    --expect "hello: the cube is now" --forbid "Exception" --forbid "GL_INVALID" --forbid "no VR device"
    --forbid "master-server")
file(REMOVE_RECURSE ${WORK})
