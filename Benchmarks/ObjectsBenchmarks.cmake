# Object model benchmarks: instance-ID resolution against a standard hash map.
add_executable(ObjectsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ObjectsBenchmarks.cpp)
target_link_libraries(ObjectsBenchmarks PRIVATE velto_objects benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ObjectsBenchmarks)
