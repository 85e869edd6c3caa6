# The tower menu: TowerMenu::ShowFor placing both buttons around a tower
# against the placement's arithmetic alone, on the game's test world.
add_executable(TowerMenuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/TowerMenuBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(TowerMenuBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(TowerMenuBenchmarks)
