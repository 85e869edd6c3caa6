# Engine-services benchmarks: a direct read of the player settings against
# memcpy of their stored bytes; destroying a hierarchy on the deletion thread
# against inline; adding a Camera with the rules against without.
add_executable(ServicesBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ServicesBenchmarks.cpp)
target_link_libraries(ServicesBenchmarks PRIVATE velto_services benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ServicesBenchmarks)
