# Legacy particle benchmarks: one emitter step with its animator over a full
# emitter against a bare integration loop, and the quad generation of a full
# emitter against copying the same number of vertex bytes; the particle
# system's start values and gravity against a plain loop, and curve evaluation
# through the two-segment form against key sampling; the component's frame
# phases on all workers against one, and its update step against a plain loop.
add_executable(ParticleBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ParticleBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(ParticleBenchmarks PRIVATE velto_particles benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ParticleBenchmarks)
