# Mesh::UpdateDeviceBuffers on Mesa's llvmpipe (one surfaceless context)
# against bare glBufferData of the same bytes.
add_executable(MeshGpuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MeshGpuBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/serialize/Tests/TransferTestSupport.cpp)
target_link_libraries(MeshGpuBenchmarks PRIVATE velto_mesh velto_gfxdevice_gles benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(MeshGpuBenchmarks)
