# Lights: per-object light candidates of 10,000 nodes under 8 lights on all
# workers against one; building the forward light lists of those nodes
# against sorting their candidate arrays with std::sort.
add_executable(LightingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/LightingBenchmarks.cpp)
target_link_libraries(LightingBenchmarks PRIVATE velto_lighting benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(LightingBenchmarks)
