# The tower side's game step: 30 towers with their weapons and range checks,
# 100 monsters and 50 shots on the clock, against plain virtual loops.
add_executable(TowerBenchmarks ${CMAKE_CURRENT_LIST_DIR}/TowerBenchmarks.cpp)
target_link_libraries(TowerBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(TowerBenchmarks)
