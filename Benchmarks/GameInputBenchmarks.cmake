# The battle input: TouchController's frame with five touches and three
# listeners per event against the same raises as direct calls, and a held
# finger's pickup sweep over 50 coins against the bare ray query it makes.
add_executable(GameInputBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GameInputBenchmarks.cpp)
target_link_libraries(GameInputBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GameInputBenchmarks)
