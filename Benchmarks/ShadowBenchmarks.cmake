# Shadows: caster culling of 10,000 nodes for 4 shadow-casting lights on all
# workers against one; one shadow-map pass over 1,000 casters in the device
# jobs of four workers against one job, on the render-loop tests' recording
# device.
add_executable(ShadowBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ShadowBenchmarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowMapRenderBenchmarks.cpp
    ${VELTO_TEST_WORLD_CAMERAS}
    ${VELTO_TEST_WORLD_SHADERS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(ShadowBenchmarks PRIVATE velto_lighting benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(ShadowBenchmarks)
