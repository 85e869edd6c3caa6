# The automatic player: replaying 200 recorded builds against the same 200
# builds made directly, on the game's test world.
add_executable(AutoPlayerBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AutoPlayerBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(AutoPlayerBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform
    GTest::gtest benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(AutoPlayerBenchmarks)
