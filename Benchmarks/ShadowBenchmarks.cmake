# Shadows: caster culling of 10,000 nodes for 4 shadow-casting lights on all
# workers against one.
add_executable(ShadowBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ShadowBenchmarks.cpp)
target_link_libraries(ShadowBenchmarks PRIVATE velto_lighting benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ShadowBenchmarks)
