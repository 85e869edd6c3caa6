# Camera benchmarks on the tests' culling-scene fake of 10,000 renderers:
# render-node queue preparation on one worker and on all workers against a
# memcpy of the nodes' bytes, and Camera::Cull on one worker and on all; the
# depth pass over 10,000 nodes against std::sort of their keys.
add_executable(CameraBenchmarks ${CMAKE_CURRENT_LIST_DIR}/CameraBenchmarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CameraDepthPassBenchmarks.cpp
    ${VELTO_TEST_WORLD_CAMERAS}
    ${VELTO_TEST_WORLD_SHADERS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(CameraBenchmarks PRIVATE velto_camera benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(CameraBenchmarks)
