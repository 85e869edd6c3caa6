# Networking benchmarks: packing view states against their delta base, against
# copying the same bytes.
add_executable(NetworkingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/NetworkingBenchmarks.cpp)
target_link_libraries(NetworkingBenchmarks PRIVATE velto_networking benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(NetworkingBenchmarks)
