# Render-target benchmarks on the recording device: a pool temporary lent and
# given back against making and destroying a render texture of the same
# description, and binding a created render texture as the active target
# against handing the device the same surfaces directly.
add_executable(RenderTextureBenchmarks ${CMAKE_CURRENT_LIST_DIR}/RenderTextureBenchmarks.cpp ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(RenderTextureBenchmarks PRIVATE velto_graphics benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(RenderTextureBenchmarks)
