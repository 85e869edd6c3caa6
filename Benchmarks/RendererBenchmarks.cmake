# Scene culling: ScheduleSceneCulling of 10,000 dynamic nodes for two cameras
# against a single-threaded loop testing the same boxes, planes and masks.
# Renderer updates: UpdateAll of 10,000 moved renderers against a loop of
# TransformAxisAlignedBox over the same boxes and matrices.
add_executable(RendererBenchmarks ${CMAKE_CURRENT_LIST_DIR}/RendererBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/renderers/Tests/RenderersTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/GameObjectTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/transform/Tests/TransformTestSupport.cpp)
target_link_libraries(RendererBenchmarks PRIVATE velto_renderers benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(RendererBenchmarks)
