# Memory benchmarks: the labelled default allocator, the TLSF heap and the
# temporary stacks against the system heap on one mixed workload.
add_executable(MemoryBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MemoryBenchmarks.cpp)
target_link_libraries(MemoryBenchmarks PRIVATE velto_memory velto_core benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MemoryBenchmarks)
