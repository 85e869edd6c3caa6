# The spline path's per-frame tube sweep (Rebuild plus ring queries) against a
# plain Hermite loop, with the bytes and blocks allocated per frame.
add_executable(SplineBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SplineBenchmarks.cpp)
target_link_libraries(SplineBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel
    velto_core benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(SplineBenchmarks)
