# Script runtime benchmarks: invocation paths against a virtual call, small
# collected allocations against malloc, and the pause of a full collection.
add_executable(ScriptRuntimeBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptRuntimeBenchmarks.cpp
               ${CMAKE_CURRENT_LIST_DIR}/OpaqueVirtualCall.cpp)
target_link_libraries(ScriptRuntimeBenchmarks PRIVATE velto_ambrel benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(ScriptRuntimeBenchmarks)
