# The menus: a frame of 100 running alpha tweens against the same
# interpolation as a plain loop, and a press through the screen stack over 10
# open screens against the same press given to the screen directly, on the
# game's test world.
add_executable(MenuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MenuBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(MenuBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MenuBenchmarks)
