# Player benchmarks: a player-loop pass with only the core phases against
# calling as many empty functions, a batch-mode pass with every phase the
# started engine registered, and start-up to the first frame on the minimal
# data folder, each timed in a fresh child process, against reading its files
# with fread.
add_executable(PlayerBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PlayerBenchmarks.cpp)
target_link_libraries(PlayerBenchmarks PRIVATE velto_player benchmark::benchmark velto_memory_route_labels)
target_compile_definitions(PlayerBenchmarks PRIVATE VELTO_MAKE_DATA_PROGRAM="$<TARGET_FILE:velto_make_data>")
add_dependencies(PlayerBenchmarks velto_make_data)
velto_apply_warnings(PlayerBenchmarks)
