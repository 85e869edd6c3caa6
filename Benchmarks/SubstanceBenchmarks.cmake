# Procedural materials on a counting device: the per-frame update applying
# 40 results against plain uploads of the same bytes, and a job served from
# the disk cache against the same job computed.
add_executable(SubstanceBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SubstanceBenchmarks.cpp ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(SubstanceBenchmarks PRIVATE velto_substance benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(SubstanceBenchmarks)
