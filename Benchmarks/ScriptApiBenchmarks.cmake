# Scripting interface services: a serialized event's raise against a loop of
# std::function calls, and a log message the filter drops against an empty
# call.
add_executable(ScriptApiBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptApiBenchmarks.cpp)
target_link_libraries(ScriptApiBenchmarks PRIVATE velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ScriptApiBenchmarks)
