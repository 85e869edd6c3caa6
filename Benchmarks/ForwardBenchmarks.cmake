# The forward path on the recording device: the driver's object lists and the
# forward loop over 1,000 mesh-renderer nodes (four shaders, sixteen
# materials) against std::sort of as many draw items.
add_executable(ForwardBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ForwardBenchmarks.cpp
    ${VELTO_TEST_WORLD_SHADERS}
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(ForwardBenchmarks PRIVATE velto_camera benchmark::benchmark GTest::gtest velto_memory_route_labels)
velto_apply_warnings(ForwardBenchmarks)
