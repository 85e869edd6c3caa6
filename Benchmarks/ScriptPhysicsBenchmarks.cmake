# Scripting interface ray queries: Physics::Raycast (ray, hit, distance, mask)
# through its internal call to a native that does nothing, against calling
# that native directly.
add_executable(ScriptPhysicsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptPhysicsBenchmarks.cpp)
target_link_libraries(ScriptPhysicsBenchmarks PRIVATE velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ScriptPhysicsBenchmarks)

# The physics and animation-playable natives in the engine's script world:
# Physics.Internal_Raycast, Animator.StringToHash and
# AnimatorControllerPlayable.GetFloatID through their cells against the
# engine calls they stand for.
add_executable(ScriptNativesBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ScriptNativesBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/animation/Tests/AnimatorTestSupport.cpp)
target_link_libraries(ScriptNativesBenchmarks PRIVATE velto_icalls velto_veltoengine benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(ScriptNativesBenchmarks)
