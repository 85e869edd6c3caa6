# OpenGL ES back-end benchmarks on Mesa's surfaceless EGL (one context): a
# small mesh drawn through the device against bare GL, and a dynamic-VBO chunk
# against glBufferSubData and a draw.
add_executable(GfxDeviceGLESBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GfxDeviceGLESBenchmarks.cpp)
target_link_libraries(GfxDeviceGLESBenchmarks PRIVATE velto_gfxdevice_gles benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(GfxDeviceGLESBenchmarks)
