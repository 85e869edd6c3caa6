# Helpers shared by every module: warnings on our own targets only, one static
# library per module, one GoogleTest executable per module, and the unity
# batching both use.

# CI (scripts/test.sh) turns warnings into errors, so a warning cannot land;
# local builds keep them warnings, so work in progress still builds.
option(VELTO_WERROR "Treat warnings in our own code as errors" OFF)

function(velto_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(VELTO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if((VELTO_SANITIZE OR VELTO_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The sanitizers' instrumentation makes GCC report false "may be used
        # uninitialized" paths (inside the standard library's regex, for one);
        # the optimised build keeps the warning, where it is reliable.
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The JSON library's member iterators declare their comparisons in a
        # form C++20's reversed candidates make ambiguous; every loop over an
        # object's members would warn, and the comparison it picks is right.
        target_compile_options(${target} PRIVATE -Wno-ambiguous-reversed-operator)
    endif()
endfunction()

# Unity builds. Every engine library and test executable made by the helpers
# below compiles its .cpp files in batches: one generated translation unit per
# VELTO_UNITY_BATCH_SIZE files, in the order the module lists them, so the
# shared headers are parsed once per batch instead of once per file. New files
# join a batch without any edit.
#
# The batch files are written here rather than by CMake's own UNITY_BUILD
# because CMake (before 3.32) includes the sources by absolute path: every
# __FILE__ and the batch file itself would then name the clone's folder, and a
# clone in another folder would miss the compiler cache. These include each
# source by its path from the repository root (an include root of every target).
#
# A file that cannot share a translation unit (it defines a macro or an
# internal name another file in its batch also uses, or relies on being
# compiled alone) opts out in its module's list:
#     set_source_files_properties(Foo.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# or is listed, by its path from the repository root, in cmake/UnityOptOut.cmake.
# Files with compile options or definitions of their own, generated files and
# anything but .cpp stay out by themselves. Prefer renaming a clashing internal
# name over opting out.
option(VELTO_UNITY_BUILD "Compile engine libraries and tests in batched translation units" ON)
# Debug builds (the sanitizer build, at -O0) batch sixteen engine files: there
# a batch's time is mostly parsing, and the engine libraries compiled in 22 %
# less CPU time than in batches of eight. At -O2 the optimiser's time is per
# function, and sixteen saved nothing.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(velto_default_unity_batch_size 16)
else()
    set(velto_default_unity_batch_size 8)
endif()
set(VELTO_UNITY_BATCH_SIZE ${velto_default_unity_batch_size} CACHE STRING "Source files per unity translation unit")
# Test programs batch sixteen files in every build: compiled below -O2, most of
# a test batch's time is parsing the engine headers it includes.
set(VELTO_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity translation unit of a test program")
include(${CMAKE_CURRENT_LIST_DIR}/UnityOptOut.cmake)

# velto_unity_sources(<target> <output-variable> <sources>...)
# Sets the output variable to the sources to build: the generated batch files
# and the files that stay out; the batched files follow as header-only entries.
function(velto_unity_sources target output)
    set(sources ${ARGN})
    if(NOT VELTO_UNITY_BUILD)
        set(${output} ${sources} PARENT_SCOPE)
        return()
    endif()
    set(batched)
    set(alone)
    foreach(source IN LISTS sources)
        get_filename_component(extension "${source}" LAST_EXT)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside_repository)
        set(own_settings FALSE)
        foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                INCLUDE_DIRECTORIES)
            get_source_file_property(value "${source}" ${property})
            if(value)
                set(own_settings TRUE)
            endif()
        endforeach()
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        if(relative IN_LIST VELTO_UNITY_OPT_OUT)
            set(own_settings TRUE)
        endif()
        if(extension STREQUAL ".cpp" AND inside_repository AND NOT own_settings)
            list(APPEND batched "${path}")
        else()
            list(APPEND alone "${source}")
        endif()
    endforeach()

    # Test programs pass a larger batch (velto_unity_batch_size, set in the
    # calling function): see VELTO_TEST_UNITY_BATCH_SIZE.
    set(batch_size ${VELTO_UNITY_BATCH_SIZE})
    if(velto_unity_batch_size)
        set(batch_size ${velto_unity_batch_size})
    endif()
    list(LENGTH batched count)
    if(count LESS 2)
        set(${output} ${sources} PARENT_SCOPE)
        return()
    endif()
    set(texts)
    foreach(path IN LISTS batched)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        list(APPEND texts "#include \"${relative}\"\n")
    endforeach()
    velto_write_unity_batches("${CMAKE_CURRENT_BINARY_DIR}/Unity/${target}/unity_" "" ${batch_size} unity_files
        ${texts})
    # Still part of the target (dependency scanning, editors), not compiled alone.
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    set(${output} ${unity_files} ${alone} ${batched} PARENT_SCOPE)
endfunction()

# velto_write_unity_batches(<prefix> <header> <batch size> <output> <text>...):
# the texts (each the lines that bring one source file in) joined <batch size>
# at a time into <prefix><n>.cpp, each file starting with <header>, and
# rewritten only when its text changes; <output> names the files.
function(velto_write_unity_batches prefix header batch_size output)
    set(files)
    set(batch_index 0)
    set(in_batch 0)
    set(content "")
    list(LENGTH ARGN count)
    set(index 0)
    foreach(text IN LISTS ARGN)
        string(APPEND content "${text}")
        math(EXPR in_batch "${in_batch} + 1")
        math(EXPR index "${index} + 1")
        if(in_batch EQUAL batch_size OR index EQUAL count)
            set(file "${prefix}${batch_index}.cpp")
            file(CONFIGURE OUTPUT "${file}" CONTENT "${header}${content}" @ONLY)
            list(APPEND files "${file}")
            math(EXPR batch_index "${batch_index} + 1")
            set(in_batch 0)
            set(content "")
        endif()
    endforeach()
    # GCC takes an included .cpp for a header and warns about a test fixture in
    # an anonymous namespace used as a base; each .cpp is included exactly once,
    # so the one-definition problem that warning guards against cannot arise.
    # (The flag is GCC's own; clang, which builds the fuzz targets, has no such
    # warning.)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${files} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    set(${output} ${files} PARENT_SCOPE)
endfunction()

# Precompiled headers. Every test translation unit parses GoogleTest and the
# same standard headers, every engine one the same standard headers; under the
# sanitizers that parse is a large share of a test batch's compile time. Each
# precompiled header is built once by a small object library and reused
# (REUSE_FROM) by every target with the same flags: one for the engine
# libraries, one for test code (VELTO_TEST_CODE_FLAGS) and one for tests built
# with the engine's flags (ENGINE_CODE_FLAGS, the GPU tests). GCC checks that
# the flags match, and -Winvalid-pch (which CMake adds) reports a header it had
# to parse after all. In clang builds only the Debug one (the sanitizer
# build) uses them; see below.
#
# The header is named by its include path, not an absolute one, so that the
# generated cmake_pch.hxx names no clone folder and a fresh clone elsewhere is
# served the same precompiled header from the compiler cache (see the
# launcher in the top-level CMakeLists.txt for the cache settings PCH needs).
#
# GCC 12 loses the system-header exemption of its optimiser's warnings for code
# that comes from a precompiled header, so code compiled at -O2 reports false
# -Warray-bounds warnings inside the standard library's std::string that the
# same code without the precompiled header does not. The headers are therefore
# used in Debug builds (the sanitizer build) for everything, and in optimised
# builds for test code whose VELTO_TEST_CODE_FLAGS lower its optimisation (the
# optimised build compiles its tests at -O0), where the header saves a fifth
# of a test batch's compile time; -O1 still reports the same false warnings
# from the header's std::string (-Warray-bounds, and -Wstringop-overflow
# where that one is off), so that test code is built without those two (its
# out-of-bounds accesses are the sanitizer build's to find).
#
# clang (the sanitizer build) uses them in Debug builds too: there the test
# header takes about a third off a test batch's compile time. Its other builds
# (fuzzing, not timed) keep parsing the headers, since clang refuses a
# precompiled header whose flags differ from a target's in ways GCC accepts.
option(VELTO_PRECOMPILED_HEADERS "Precompile the headers every test and engine library includes" ON)

# velto_precompiled_headers_enabled(<output> <ENGINE_CODE|TEST_CODE>)
function(velto_precompiled_headers_enabled output flavour)
    set(enabled FALSE)
    if(VELTO_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        if(CMAKE_BUILD_TYPE STREQUAL "Debug")
            set(enabled TRUE)
        elseif(flavour STREQUAL "TEST_CODE" AND VELTO_TEST_CODE_FLAGS MATCHES "(^| )-O[01g]( |$)")
            set(enabled TRUE)
        endif()
    elseif(VELTO_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(enabled TRUE)
    endif()
    set(${output} ${enabled} PARENT_SCOPE)
endfunction()

# What the compiler cache needs to cache a compilation with a precompiled
# header: GCC's -fpch-preprocess leaves a marker naming the header in the
# preprocessed text; clang's header must not carry its build time, or every
# build would make a different one.
function(velto_pch_preprocess target)
    if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fpch-preprocess)
    elseif(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# velto_test_precompiled_header(<target> <TEST_CODE|ENGINE_CODE>)
function(velto_test_precompiled_header target flavour)
    if(NOT VELTO_TEST_CODE_FLAGS)
        set(flavour TEST_CODE) # both sets of flags are the same: one header
    endif()
    velto_precompiled_headers_enabled(enabled ${flavour})
    if(NOT enabled)
        return()
    endif()
    string(TOLOWER "${flavour}" suffix)
    set(owner velto_test_pch_${suffix})
    if(NOT TARGET ${owner})
        add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/Runtime/core/TestSupport/TestPrecompiled.cpp)
        target_link_libraries(${owner} PRIVATE velto_testsupport GTest::gtest)
        velto_test_code_flags(${owner} ${flavour})
        velto_apply_warnings(${owner})
        target_precompile_headers(${owner} PRIVATE "<Runtime/core/TestSupport/TestPrecompiled.h>")
        velto_pch_preprocess(${owner})
        if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
            target_compile_options(${owner} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
        endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    velto_pch_preprocess(${target})
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
endfunction()

# velto_engine_precompiled_header(<target> <sources>...)
# The engine libraries share one precompiled header of standard headers. A
# source with compile options of its own (-mcx16, say) would not match it and
# parses its headers itself.
function(velto_engine_precompiled_header target)
    velto_precompiled_headers_enabled(enabled ENGINE_CODE)
    if(NOT enabled)
        return()
    endif()
    set(owner velto_engine_pch)
    if(NOT TARGET ${owner})
        add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/Runtime/core/EnginePrecompiled.cpp)
        target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR})
        velto_apply_warnings(${owner})
        target_precompile_headers(${owner} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<Runtime/core/EnginePrecompiled.h$<ANGLE-R>>")
        velto_pch_preprocess(${owner})
    endif()
    foreach(source IN LISTS ARGN)
        foreach(property COMPILE_OPTIONS COMPILE_FLAGS)
            get_source_file_property(value "${source}" ${property})
            if(value)
                set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    velto_pch_preprocess(${target})
endfunction()

# velto_subsystem(<target> <number> [UPWARD <linked target> "<why>" ...])
# The target's place in the subsystem order, which the layering check
# (scripts/check-layering.py) holds every link to: a module links only modules
# of its own number or lower. 1 to 36 are the engine's subsystems (DESIGN.md);
# 0 the stand-ins for platform libraries (Platform/), which link nothing of the
# engine; 37 the composition (the internal-call natives and the player, which
# link every module); 38 programs and tools. UPWARD names a link to a higher
# number that stands, each with the reason; the check refuses one without a
# reason, or one that is not (or no longer) an upward link.
function(velto_subsystem target number)
    cmake_parse_arguments(ARG "" "" "UPWARD" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS OR NOT number MATCHES "^[0-9]+$")
        message(FATAL_ERROR "velto_subsystem(${target} ${number} ${ARGN}): expected a number and UPWARD pairs")
    endif()
    set_property(TARGET ${target} PROPERTY VELTO_SUBSYSTEM ${number})
    list(LENGTH ARG_UPWARD count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "velto_subsystem(${target}): UPWARD takes pairs of a target and its reason")
    endif()
    set(exceptions)
    while(ARG_UPWARD)
        list(POP_FRONT ARG_UPWARD linked why)
        # The graph file is JSON: the reason keeps to one line without quotes.
        string(REPLACE "\"" "'" why "${why}")
        string(REGEX REPLACE "[ \t\r\n]+" " " why "${why}")
        list(APPEND exceptions "${linked}=${why}")
    endwhile()
    set_property(TARGET ${target} PROPERTY VELTO_UPWARD_LINKS "${exceptions}")
endfunction()

# velto_module(<name> SUBSYSTEM <number> SOURCES ... [DEPENDS ...]
#              [UPWARD <linked target> "<why>" ...])
# Builds Runtime/<module> as the static library velto_<name>; the repository root
# is the include root, so headers are included as "Runtime/core/EngineLog.h".
# SUBSYSTEM and UPWARD as in velto_subsystem.
function(velto_module name)
    cmake_parse_arguments(ARG "" "SUBSYSTEM" "SOURCES;DEPENDS;UPWARD" ${ARGN})
    if(NOT ARG_SOURCES)
        return() # a module folder whose first files are still being written
    endif()
    if(NOT DEFINED ARG_SUBSYSTEM)
        message(FATAL_ERROR "velto_module(${name}): SUBSYSTEM <number> is missing")
    endif()
    velto_unity_sources(velto_${name} sources ${ARG_SOURCES})
    add_library(velto_${name} STATIC ${sources})
    target_include_directories(velto_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(velto_${name} PUBLIC ${ARG_DEPENDS})
    velto_subsystem(velto_${name} ${ARG_SUBSYSTEM} UPWARD ${ARG_UPWARD})
    velto_apply_warnings(velto_${name})
    velto_engine_precompiled_header(velto_${name} ${ARG_SOURCES})
endfunction()

# The memory routing switch is a one-line translation unit outside the memory
# library, so that the routing tests can always link the labelled routing while
# every other executable follows VELTO_MALLOC_ALL_LABELS.
function(velto_link_memory_routing target)
    if(VELTO_MALLOC_ALL_LABELS)
        target_link_libraries(${target} PRIVATE velto_memory_route_malloc)
    else()
        target_link_libraries(${target} PRIVATE velto_memory_route_labels)
    endif()
endfunction()

# The sanitizer environment of every test program: the leak checker on at
# exit, with the one suppressions file, which names only leaks of system
# libraries (each with its measured size); a program whose cases leak fails.
# The collector needs every stack slot, so stack frames stay on the real stack
# (the script runtime refuses to start otherwise).
set(VELTO_LEAK_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/system_lsan.supp)
set(VELTO_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${VELTO_LEAK_SUPPRESSIONS}")
# The same with further sanitizer options, given as "name=value:name=value".
function(velto_test_environment out asan_options)
    set(${out} "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1:${asan_options}"
        "LSAN_OPTIONS=suppressions=${VELTO_LEAK_SUPPRESSIONS}" PARENT_SCOPE)
endfunction()

# velto_register_tests(<executable> [PER_CASE] [PROPERTIES] [LABELS ...] [ENVIRONMENT ...])
# Registers a GoogleTest executable with ctest. By default the executable is one
# ctest test that runs all its cases in one process, the way GoogleTest itself
# runs them: under the sanitizers each process start costs far more than most
# cases do, so a test per case spent most of CI in start-ups.
# VELTO_TESTS_PER_CASE registers every case of every executable as a test of
# its own in a fresh process, for running single cases with `ctest -R`.
# PER_CASE changes nothing here: the program runs its cases in processes of
# their own itself (velto_tests links CaseProcesses.cpp). LABELS and
# ENVIRONMENT become the tests' properties (the PROPERTIES word is optional).
# A program whose cases each need a fresh process (velto_tests ... PER_CASE,
# each CMake file says why at the program) is still one ctest test and passes
# as one process: it links CaseProcesses.cpp, and its main starts it again for
# each case (Runtime/core/TestSupport/CaseProcesses.h). These are:
#   PlayerTests    a case starts and shuts down the whole player, whose start-up
#                  steps run once per process;
#   ServicesTests  the plug-in interface cases run the runtime's clean-up
#                  callbacks after each case, and its initialisation callbacks
#                  run only once per process, so later cases would find the
#                  plug-in registry and the object model gone.
option(VELTO_TESTS_PER_CASE "Register every GoogleTest case as its own ctest test" OFF)

function(velto_register_tests executable)
    cmake_parse_arguments(ARG "PER_CASE;PROPERTIES" "" "LABELS;ENVIRONMENT" ${ARGN})
    if(VELTO_TESTS_PER_CASE)
        # Each value is passed quoted (an environment of two variables is a
        # list) and only when given (an empty value would shift the pairs).
        if(ARG_LABELS AND ARG_ENVIRONMENT)
            gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST
                PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
        elseif(ARG_LABELS)
            gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}")
        elseif(ARG_ENVIRONMENT)
            gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
        else()
            gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST)
        endif()
        return()
    endif()
    add_test(NAME ${executable} COMMAND ${executable} --gtest_brief=1)
    if(ARG_LABELS)
        set_tests_properties(${executable} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        set_tests_properties(${executable} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()

# velto_tests(<name> SOURCES ... [DEPENDS ...] [LABELED_ROUTING] [ENGINE_CODE_FLAGS] [PER_CASE])
# One GoogleTest executable per module, registered with ctest (see
# velto_register_tests; PER_CASE is passed on).
# Extra compile flags for test executables only, after the build type's own.
# The sanitizer build (all of it at -O0) sets "-O0 -fno-sanitize=null,alignment"
# here: those two checks instrument every pointer use and cost GoogleTest's
# macro-heavy code as much compile time as all the other checks, while the
# engine libraries the tests exercise keep them. The optimised build sets -O0:
# it is there for the -O2 engine libraries under the tests, and test code at
# -O0 compiles in about two thirds of -O1's time with the precompiled header
# (which GCC takes only below -O2). Tests
# whose subject is the code the compiler makes of them (the script runtime's
# conservative stack scan and native stack traces) pass ENGINE_CODE_FLAGS and
# keep the build type's flags.
set(VELTO_TEST_CODE_FLAGS "" CACHE STRING "Compile flags added to test executables (e.g. -O0)")

# velto_test_code_flags(<target> <TEST_CODE|ENGINE_CODE>)
function(velto_test_code_flags target flavour)
    if(VELTO_TEST_CODE_FLAGS AND flavour STREQUAL "TEST_CODE")
        separate_arguments(test_code_flags UNIX_COMMAND "${VELTO_TEST_CODE_FLAGS}")
        target_compile_options(${target} PRIVATE ${test_code_flags})
    endif()
endfunction()

# A test program drawing through the OpenGL ES device on Mesa's surfaceless
# EGL (llvmpipe): ctest label "gpu". PER_CASE as for velto_register_tests.
function(velto_gpu_tests name)
    cmake_parse_arguments(ARG "PER_CASE" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT VELTO_BUILD_TESTS OR NOT ARG_SOURCES)
        return()
    endif()
    set(velto_unity_batch_size ${VELTO_TEST_UNITY_BATCH_SIZE})
    velto_unity_sources(${name} sources ${ARG_SOURCES})
    if(ARG_PER_CASE)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/Runtime/core/TestSupport/CaseProcesses.cpp)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} velto_gfxdevice_gles velto_testsupport GTest::gtest
        GTest::gmock)
    velto_link_memory_routing(${name})
    velto_apply_warnings(${name})
    velto_test_code_flags(${name} TEST_CODE)
    velto_test_precompiled_header(${name} TEST_CODE)
    set(per_case)
    if(ARG_PER_CASE)
        set(per_case PER_CASE)
    endif()
    velto_register_tests(${name} ${per_case}
        PROPERTIES LABELS gpu
        ENVIRONMENT "${VELTO_TEST_ENVIRONMENT}")
endfunction()

function(velto_tests name)
    cmake_parse_arguments(ARG "LABELED_ROUTING;ENGINE_CODE_FLAGS;PER_CASE" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT VELTO_BUILD_TESTS OR NOT ARG_SOURCES)
        return()
    endif()
    set(velto_unity_batch_size ${VELTO_TEST_UNITY_BATCH_SIZE})
    velto_unity_sources(${name} sources ${ARG_SOURCES})
    if(ARG_PER_CASE)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/Runtime/core/TestSupport/CaseProcesses.cpp)
    endif()
    add_executable(${name} ${sources})
    set(flavour TEST_CODE)
    if(ARG_ENGINE_CODE_FLAGS)
        set(flavour ENGINE_CODE)
    endif()
    velto_test_code_flags(${name} ${flavour})
    velto_test_precompiled_header(${name} ${flavour})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} velto_testsupport GTest::gtest GTest::gmock)
    if(ARG_LABELED_ROUTING)
        target_link_libraries(${name} PRIVATE velto_memory_route_labels)
    else()
        velto_link_memory_routing(${name})
    endif()
    velto_apply_warnings(${name})
    set(per_case)
    if(ARG_PER_CASE)
        set(per_case PER_CASE)
    endif()
    velto_register_tests(${name} ${per_case}
        PROPERTIES ENVIRONMENT "${VELTO_TEST_ENVIRONMENT}")
endfunction()

# The test-support sources that bring up the object model, the transform
# hierarchy and the script runtime, for the fuzz targets, which are built with
# the fuzzer's own flags (the tests and benchmarks link the compiled script
# world, VELTO_SCRIPT_TEST_WORLD in cmake/VeltoTestWorlds.cmake).
set(VELTO_SCRIPT_WORLD_SUPPORT_SOURCES
    ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/ScriptComponentTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Platform/ambrel/Tests/RuntimeTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/GameObjectTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/transform/Tests/TransformTestSupport.cpp)
