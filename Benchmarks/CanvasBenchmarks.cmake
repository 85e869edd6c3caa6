# Canvas benchmarks: a full geometry rebuild (gather, depth sort, batching,
# geometry write) of 1,000 and of 10,000 non-overlapping images against a
# plain fill of the same vertices and indices.
add_executable(CanvasBenchmarks ${CMAKE_CURRENT_LIST_DIR}/CanvasBenchmarks.cpp)
target_link_libraries(CanvasBenchmarks PRIVATE velto_canvas benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(CanvasBenchmarks)
