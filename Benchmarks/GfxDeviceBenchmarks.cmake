# Graphics device benchmarks: immediate-mode vertices and batch appends into the
# dynamic vertex buffer against memcpy, a published vertex-declaration hit
# against an unlocked std::map, and texture-ID lookups from 4 threads against 1.
add_executable(GfxDeviceBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GfxDeviceBenchmarks.cpp)
target_link_libraries(GfxDeviceBenchmarks PRIVATE velto_gfxdevice benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GfxDeviceBenchmarks)
