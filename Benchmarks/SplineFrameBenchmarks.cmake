# A PlanetNebula and a SplineTube frame on the game's effects test world, with
# the bytes and blocks allocated per frame.
set(_spline_frame_tests ${PROJECT_SOURCE_DIR}/Scripts/Game/Tests)
add_executable(SplineFrameBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SplineFrameBenchmarks.cpp
    ${_spline_frame_tests}/Flow/BattleFixture.cpp ${_spline_frame_tests}/Progress/ProgressFixture.cpp
    ${_spline_frame_tests}/Effects/EffectsFixture.cpp ${_spline_frame_tests}/Effects/MeshEffectsFixture.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD} ${VELTO_TEST_WORLD_SHADERS})
target_link_libraries(SplineFrameBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform
    velto_testsupport GTest::gtest GTest::gmock benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(SplineFrameBenchmarks)
