# Shader benchmarks: reading a writer-made shader of 64 variants (stored form,
# LZ4 block, every blob entry) against bare LZ4_decompress_safe of its block;
# tag interning hits against a std::map with a case-folding comparator.
# Material::ApplyPass on the recording device against memcpy of its sheet.
add_executable(ShaderBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ShaderBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(ShaderBenchmarks PRIVATE velto_shaderwriter velto_shaders benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(ShaderBenchmarks)
