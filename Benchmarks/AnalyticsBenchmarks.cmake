# Cloud transport benchmarks: a ten-parameter custom event through the
# analytics object into the pending list against the JSON writer alone; a
# protocol-1 batch body through the batch writer against one std::string
# append loop; saving a 100-event session container against one fwrite of the
# same bytes.
add_executable(AnalyticsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AnalyticsBenchmarks.cpp)
target_link_libraries(AnalyticsBenchmarks PRIVATE velto_analytics velto_icalls benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(AnalyticsBenchmarks)
