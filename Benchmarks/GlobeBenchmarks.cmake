# The level-select globe: the stage map's build over 32 markers with a full
# reveal queue against reading the same stored states in a plain loop, and an
# idle frame (selector, showcase, 32 pulses) against the same scene with its
# scripts disabled, with the bytes and native blocks allocated per frame; on
# the game's test world.
add_executable(GlobeBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GlobeBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(GlobeBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GlobeBenchmarks)
