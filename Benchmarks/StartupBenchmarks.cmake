# The start-up device query: AppBootstrap::IsOsVersionAtLeast against strtof
# reading the same version text.
add_executable(StartupBenchmarks ${CMAKE_CURRENT_LIST_DIR}/StartupBenchmarks.cpp)
target_link_libraries(StartupBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel velto_core
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(StartupBenchmarks)
