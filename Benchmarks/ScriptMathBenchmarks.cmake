# Script math: the scripting interface's rotation of a vector and
# normalisation against the engine math they mirror.
add_executable(ScriptMathBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptMathBenchmarks.cpp)
target_link_libraries(ScriptMathBenchmarks PRIVATE velto_veltoengine velto_math velto_core benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(ScriptMathBenchmarks)
