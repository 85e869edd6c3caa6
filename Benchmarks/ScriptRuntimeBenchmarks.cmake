# Script runtime benchmarks: invocation paths against a virtual call, small
# collected allocations against malloc, and the pause of a full collection.
add_executable(ScriptRuntimeBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptRuntimeBenchmarks.cpp
               ${CMAKE_CURRENT_LIST_DIR}/OpaqueVirtualCall.cpp)
target_link_libraries(ScriptRuntimeBenchmarks PRIVATE velto_ambrel benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(ScriptRuntimeBenchmarks)
# The calls measured here take a few nanoseconds, and where their loops fall
# against cache-line boundaries moves them by a third: without a fixed
# alignment, the length of the build folder's path (in the run path, ahead of
# the code) decided the ratio.
target_compile_options(ScriptRuntimeBenchmarks PRIVATE -falign-functions=64)
