# Serialization benchmarks: direct binary read against memcpy, tolerant read
# against the direct read.
add_executable(SerializeBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SerializeBenchmarks.cpp)
target_link_libraries(SerializeBenchmarks PRIVATE velto_serialize benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(SerializeBenchmarks)
