# The game helpers: the achievement tracker's kill count against a bare
# counter increment, and a frame profiler Begin/End pair against two reads of
# the clock.
add_executable(GameHelperBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GameHelperBenchmarks.cpp)
target_link_libraries(GameHelperBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GameHelperBenchmarks)
