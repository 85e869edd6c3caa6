# Job benchmarks: empty-job dispatch and wait against a plain std::thread pool,
# parallel-for speed-up on 1, 2 and all processors, and the threaded stream
# buffer's throughput against memcpy.
add_executable(JobBenchmarks ${CMAKE_CURRENT_LIST_DIR}/JobBenchmarks.cpp)
target_link_libraries(JobBenchmarks PRIVATE velto_core velto_memory benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(JobBenchmarks)
