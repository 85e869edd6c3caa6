# Helpers shared by every module: warnings on our own targets only, one static
# library per module, one GoogleTest executable per module.

function(velto_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()

# velto_module(<name> SOURCES ... [DEPENDS ...])
# Builds Runtime/<module> as the static library velto_<name>; the repository root
# is the include root, so headers are included as "Runtime/core/EngineLog.h".
function(velto_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        return() # a module folder whose first files are still being written
    endif()
    add_library(velto_${name} STATIC ${ARG_SOURCES})
    target_include_directories(velto_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(velto_${name} PUBLIC ${ARG_DEPENDS})
    velto_apply_warnings(velto_${name})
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

# velto_tests(<name> SOURCES ... [DEPENDS ...] [LABELED_ROUTING])
# One GoogleTest executable per module, registered with ctest.
function(velto_tests name)
    cmake_parse_arguments(ARG "LABELED_ROUTING" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT VELTO_BUILD_TESTS OR NOT ARG_SOURCES)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} velto_testsupport GTest::gtest GTest::gmock)
    if(ARG_LABELED_ROUTING)
        target_link_libraries(${name} PRIVATE velto_memory_route_labels)
    else()
        velto_link_memory_routing(${name})
    endif()
    velto_apply_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
endfunction()
