# Platform input benchmarks: a frame's input (10 moving fingers folded,
# published and turned into axes) against a copy of the 128-slot touch table;
# a preference Sync of 1,000 keys against writing, flushing and renaming the
# same bytes; plug-in messages sent from four threads against pushes into a
# mutex-guarded vector.
add_executable(PlatformInputBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PlatformInputBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(PlatformInputBenchmarks PRIVATE velto_platform benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(PlatformInputBenchmarks)
