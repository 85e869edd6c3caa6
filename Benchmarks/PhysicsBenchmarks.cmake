# Physics benchmarks: raycasts through the engine's scene queries against bare
# Bullet ray tests, the fixed step of 500 bodies against a bare world step, and
# 200 static colliders moved per step against the same moves in a bare world.
add_executable(PhysicsBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PhysicsBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(PhysicsBenchmarks PRIVATE velto_physics PkgConfig::PHYSX_BULLET benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(PhysicsBenchmarks)
