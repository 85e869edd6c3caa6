# The menus: a frame of 100 running alpha tweens against the same
# interpolation as a plain loop.
add_executable(MenuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MenuBenchmarks.cpp)
target_link_libraries(MenuBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_corlib velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MenuBenchmarks)
