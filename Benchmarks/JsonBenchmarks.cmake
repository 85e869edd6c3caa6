# JSON benchmarks: the JSON write and read transfers against the JSON library
# alone printing and parsing the same document.
add_executable(JsonBenchmarks ${CMAKE_CURRENT_LIST_DIR}/JsonBenchmarks.cpp)
target_link_libraries(JsonBenchmarks PRIVATE velto_serialize benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(JsonBenchmarks)
