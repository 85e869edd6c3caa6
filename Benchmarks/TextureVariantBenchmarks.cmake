# Texture benchmarks on the recording device: a validated region copy against
# the device's copy call alone, and the builtin texture set's creation against
# generating the same texel bytes into a plain buffer.
add_executable(TextureVariantBenchmarks ${CMAKE_CURRENT_LIST_DIR}/TextureVariantBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(TextureVariantBenchmarks PRIVATE velto_graphics benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(TextureVariantBenchmarks)
