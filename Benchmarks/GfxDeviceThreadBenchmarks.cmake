# The device client's render thread: mixed state and draw commands through the
# threaded client against the same calls direct, and 20 MiB of texture data
# through the 8 MiB ring against memcpy.
add_executable(GfxDeviceThreadBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GfxDeviceThreadBenchmarks.cpp)
target_link_libraries(GfxDeviceThreadBenchmarks PRIVATE velto_gfxdevice benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GfxDeviceThreadBenchmarks)
