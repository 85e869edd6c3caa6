# Transform benchmarks: world-position queries, local-position writes with change
# dispatch, and the per-frame gather of changed transforms.
add_executable(TransformBenchmarks ${CMAKE_CURRENT_LIST_DIR}/TransformBenchmarks.cpp)
target_link_libraries(TransformBenchmarks PRIVATE velto_transform benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(TransformBenchmarks)
