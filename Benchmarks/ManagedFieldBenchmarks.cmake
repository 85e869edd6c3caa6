# Script-field serialization benchmarks: reading the saved fields of 10,000
# script components by their compiled command lists (direct, tolerant and
# byte-swapped) against the direct read of an engine class with the same fields.
add_executable(ManagedFieldBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ManagedFieldBenchmarks.cpp)
target_link_libraries(ManagedFieldBenchmarks PRIVATE velto_mono velto_veltoengine
                      benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ManagedFieldBenchmarks)
