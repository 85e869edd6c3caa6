# Global illumination and light probes: the tetrahedral walk of 10,000 points
# along a path through a chain of probe cells, each from the previous point's
# cell against each from cell 0; and appending a 1,000-renderer GI mapping
# against a plain copy of its index arrays; one GI solve of 10,000 points
# against copying its output bytes; the GI module's per-frame update over an
# empty scene mapping against an empty player-loop function.
add_executable(GIBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GIBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS})
target_link_libraries(GIBenchmarks PRIVATE velto_gi benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(GIBenchmarks)
