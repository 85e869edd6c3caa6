# Power-ups: one frame of the power-up manager with the earthquake, money rain
# and meteor shower running over 200 monsters, against the same drain and
# spawn calls made directly, on the game's test world.
add_executable(PowerUpBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PowerUpBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(PowerUpBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(PowerUpBenchmarks)
