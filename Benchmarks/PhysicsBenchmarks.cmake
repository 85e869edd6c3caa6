# Physics benchmarks: raycasts through the engine's scene queries against bare
# Bullet ray tests, and the fixed step of 500 bodies against a bare world step.
add_executable(PhysicsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PhysicsBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(PhysicsBenchmarks PRIVATE velto_physics PkgConfig::PHYSX_BULLET benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(PhysicsBenchmarks)
