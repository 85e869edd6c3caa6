# Coins: the coin manager paying out 1499 (28 coins: 1 large, 8 medium, 19
# small, each valued and thrown) against 28 bare instantiations of the coin
# prefab, on the game's test world.
add_executable(CoinBenchmarks ${CMAKE_CURRENT_LIST_DIR}/CoinBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(CoinBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(CoinBenchmarks)
