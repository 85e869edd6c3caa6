# Camera benchmarks on the tests' culling-scene fake of 10,000 renderers:
# render-node queue preparation on one worker and on all workers against a
# memcpy of the nodes' bytes, and Camera::Cull on one worker and on all.
add_executable(CameraBenchmarks ${CMAKE_CURRENT_LIST_DIR}/CameraBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/camera/Tests/CameraTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/GameObjectTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/transform/Tests/TransformTestSupport.cpp)
target_link_libraries(CameraBenchmarks PRIVATE velto_camera benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(CameraBenchmarks)
