# Scene culling: ScheduleSceneCulling of 10,000 dynamic nodes for two cameras
# against a single-threaded loop testing the same boxes, planes and masks.
add_executable(RendererBenchmarks ${CMAKE_CURRENT_LIST_DIR}/RendererBenchmarks.cpp)
target_link_libraries(RendererBenchmarks PRIVATE velto_renderers benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(RendererBenchmarks)
