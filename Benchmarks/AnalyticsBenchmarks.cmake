# Cloud transport benchmarks: a protocol-1 batch body through the batch writer
# against one std::string append loop, and saving a 100-event session
# container against one fwrite of the same bytes.
add_executable(AnalyticsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AnalyticsBenchmarks.cpp)
target_link_libraries(AnalyticsBenchmarks PRIVATE velto_analytics benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(AnalyticsBenchmarks)
