# The deferred shading frame on the recording device: 1,000 mesh-renderer
# nodes (four shaders with deferred and forward passes, sixteen materials)
# and 8 directional lights, against the forward frame of the same nodes.
add_executable(DeferredBenchmarks ${CMAKE_CURRENT_LIST_DIR}/DeferredBenchmarks.cpp
    ${VELTO_TEST_WORLD_CAMERAS}
    ${VELTO_TEST_WORLD_SHADERS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(DeferredBenchmarks PRIVATE velto_camera benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(DeferredBenchmarks)
