# Mesh::UpdateDeviceBuffers on Mesa's llvmpipe (one surfaceless context)
# against bare glBufferData of the same bytes.
add_executable(MeshGpuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MeshGpuBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFERS})
target_link_libraries(MeshGpuBenchmarks PRIVATE velto_mesh velto_gfxdevice_gles benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(MeshGpuBenchmarks)
