# The forward path on Mesa's llvmpipe: a camera frame of 1,000 small meshes
# through the camera registry against bare GL draws of the same buffers.
add_executable(ForwardGpuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ForwardGpuBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/GfxDevice/opengles/Tests/GlesTestContext.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.cpp
    ${VELTO_TEST_WORLD_CAMERAS}
    ${VELTO_TEST_WORLD_SHADERS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFERS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(ForwardGpuBenchmarks PRIVATE velto_renderers velto_shaderwriter velto_gfxdevice_gles
    velto_testsupport benchmark::benchmark GTest::gtest GTest::gmock velto_memory_route_labels)
velto_apply_warnings(ForwardGpuBenchmarks)
