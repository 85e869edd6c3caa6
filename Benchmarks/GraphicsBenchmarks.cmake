# Image benchmarks: BlitImage conversion and bilinear halving of a 1024 x 1024
# RGBA32 image against memcpy, resampling against bare stb_image_resize, and
# PNG and JPEG decoding against the bare libraries.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(astcenc REQUIRED)
add_executable(GraphicsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GraphicsBenchmarks.cpp)
target_link_libraries(GraphicsBenchmarks PRIVATE velto_graphics PNG::PNG JPEG::JPEG astcenc::astcenc benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(GraphicsBenchmarks)
