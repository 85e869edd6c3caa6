# A battle frame on the game's test world through the player loop, at speed
# 3 with 50, 200 and 800 real walking monsters, 30 real towers and their
# shells (the tower fixture's world, compiled in).
set(_battle_world_tests ${PROJECT_SOURCE_DIR}/Scripts/Game/Tests)
add_executable(BattleWorldBenchmarks ${CMAKE_CURRENT_LIST_DIR}/BattleWorldBenchmarks.cpp
    ${_battle_world_tests}/Flow/BattleFixture.cpp ${_battle_world_tests}/Combat/EnemyFixture.cpp
    ${_battle_world_tests}/Combat/TowerFixture.cpp ${_battle_world_tests}/Combat/ShotFixture.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(BattleWorldBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform velto_testsupport GTest::gtest GTest::gmock
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(BattleWorldBenchmarks)
