# Playable graph benchmarks: one playing graph of a mixer over eight timed
# leaves evaluated by the manager's stage against advancing and blending the
# same eight leaves by hand; and the allocations under label Director per
# steady-state frame (counted).
add_executable(DirectorBenchmarks ${CMAKE_CURRENT_LIST_DIR}/DirectorBenchmarks.cpp)
target_link_libraries(DirectorBenchmarks PRIVATE velto_director benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(DirectorBenchmarks)
