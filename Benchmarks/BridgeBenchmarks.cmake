# Player loop and script bridge benchmarks: a frame of empty phases against a
# plain loop over the same pointers, ScriptCall::Run, the bound call and
# RuntimeApiInvoke against a virtual call defined in another file, and
# ScriptWrapperOf of a wrapped object against a field read.
add_executable(BridgeBenchmarks ${CMAKE_CURRENT_LIST_DIR}/BridgeBenchmarks.cpp
               ${CMAKE_CURRENT_LIST_DIR}/OpaqueVirtualCall.cpp)
target_link_libraries(BridgeBenchmarks PRIVATE velto_mono benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(BridgeBenchmarks)
