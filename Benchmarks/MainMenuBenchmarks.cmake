# The main menu scenes: a help-view drag frame over 10 pages and a
# constellation-board frame with 20 gems in flight, each against a plain loop
# over the same transforms, and a keyed relay send to 100 listeners against
# 100 direct sends, on the game's test world.
add_executable(MainMenuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MainMenuBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(MainMenuBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MainMenuBenchmarks)
