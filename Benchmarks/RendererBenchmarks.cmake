# Scene culling: ScheduleSceneCulling of 10,000 dynamic nodes for two cameras
# against a single-threaded loop testing the same boxes, planes and masks.
# Renderer updates: UpdateAll of 10,000 moved renderers against a loop of
# TransformAxisAlignedBox over the same boxes and matrices.
add_executable(RendererBenchmarks ${CMAKE_CURRENT_LIST_DIR}/RendererBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/renderers/Tests/RenderersTestSupport.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(RendererBenchmarks PRIVATE velto_renderers benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(RendererBenchmarks)
