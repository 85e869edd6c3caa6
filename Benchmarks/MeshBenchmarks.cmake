# Mesh benchmarks: VertexData::Resize of 65,535 vertices into two streams
# against memcpy, CompressedMesh::Decompress against the raw direct read of
# the same mesh, and Mesh::UpdateDeviceBuffers on the recording device against
# a memcpy of the uploaded bytes; the 4-bone vector skinning kernel over
# 20,000 vertices against the scalar kernel and a memcpy of the same bytes.
add_executable(MeshBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MeshBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFERS})
target_link_libraries(MeshBenchmarks PRIVATE velto_mesh benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MeshBenchmarks)
