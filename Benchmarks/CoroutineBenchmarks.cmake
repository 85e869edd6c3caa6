# Coroutines: one coroutine step as the engine resumes it against one Update
# dispatch.
add_executable(CoroutineBenchmarks ${CMAKE_CURRENT_LIST_DIR}/CoroutineBenchmarks.cpp)
target_link_libraries(CoroutineBenchmarks PRIVATE velto_mono velto_veltoengine benchmark::benchmark
                      velto_memory_route_labels)
velto_apply_warnings(CoroutineBenchmarks)
