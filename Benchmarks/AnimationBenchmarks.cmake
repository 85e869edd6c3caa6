# Animation benchmarks: legacy sampling of 1,000 float curves against direct
# curve sampling, unpacking a 500-key compressed rotation curve against a
# plain key copy, a value-array mix against plain float arrays, a 20-state
# layer update against its bare condition tests, and a human pose put onto a
# skeleton with the goal pass (allocations per frame counted); a native
# controller read against a memcpy of its bytes, and an animation set of 10
# clips of 50 bindings against a plain copy of the bindings; a mixer graph
# over 8 clip playables against sampling and blending the clips by hand; a
# frame of N Animators against legacy animation on equal clips, and its
# speed-up on four job workers.
add_executable(AnimationBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AnimationBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/animation/Tests/AnimatorTestSupport.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(AnimationBenchmarks PRIVATE velto_animation benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(AnimationBenchmarks)
