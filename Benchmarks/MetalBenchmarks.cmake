# Metal back end benchmarks on the Metal stand-in: scratch allocation against
# a bare bump pointer, a constant-ring block per draw against memcpy, and a
# render-pipeline cache hit against hashing its key.
add_executable(MetalBenchmarks ${CMAKE_CURRENT_LIST_DIR}/MetalBenchmarks.cpp)
target_link_libraries(MetalBenchmarks PRIVATE velto_gfxdevice_metal benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(MetalBenchmarks)
