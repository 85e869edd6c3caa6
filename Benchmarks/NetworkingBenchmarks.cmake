# Networking benchmarks: packing view states against their delta base, against
# copying the same bytes; an arriving remote call matched and run on a script,
# against reading its bits by hand; a host-list reply of 100 hosts read,
# against copying its bytes; the transport layer's random generator, against
# std::mt19937.
add_executable(NetworkingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/NetworkingBenchmarks.cpp ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(NetworkingBenchmarks PRIVATE velto_networking velto_veltoengine GTest::gtest benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(NetworkingBenchmarks)
