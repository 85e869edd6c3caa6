# The game's shared bases: a live manager's Instance against a static read,
# and an IDEvent<int> raise to three listeners against three direct calls.
add_executable(GameBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GameBenchmarks.cpp)
target_link_libraries(GameBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GameBenchmarks)
