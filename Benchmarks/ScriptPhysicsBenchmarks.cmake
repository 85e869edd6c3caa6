# Scripting interface ray queries: Physics::Raycast (ray, hit, distance, mask)
# through its internal call to a native that does nothing, against calling
# that native directly.
add_executable(ScriptPhysicsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptPhysicsBenchmarks.cpp)
target_link_libraries(ScriptPhysicsBenchmarks PRIVATE velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ScriptPhysicsBenchmarks)
