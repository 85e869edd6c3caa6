# Script component benchmarks: the Update dispatch of script components against
# C++ virtual calls over the same count, and the lazy method cache against
# std::unordered_map.
add_executable(ScriptComponentBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptComponentBenchmarks.cpp
               ${CMAKE_CURRENT_LIST_DIR}/OpaqueVirtualCall.cpp)
target_link_libraries(ScriptComponentBenchmarks PRIVATE velto_mono velto_veltoengine benchmark::benchmark
                      velto_memory_route_labels)
velto_apply_warnings(ScriptComponentBenchmarks)
