# Math benchmarks: the skinning kernel against a per-vertex loop, and curve
# sampling with a warm segment cache against a binary search over the keys.
add_executable(MathBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MathBenchmarks.cpp)
target_link_libraries(MathBenchmarks PRIVATE velto_math velto_core benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MathBenchmarks)
