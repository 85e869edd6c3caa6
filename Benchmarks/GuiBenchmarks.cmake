# The tower bar: one frame of six GUITowerButtons easing their gauges (money
# at half the cost, so every button eases, sets its quad's texture top and
# height and hands both to its mesh) against the same arithmetic on six plain
# records, on the game's test world.
add_executable(GuiBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GuiBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(GuiBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
target_compile_options(GuiBenchmarks PRIVATE -ffp-contract=off)
velto_apply_warnings(GuiBenchmarks)
