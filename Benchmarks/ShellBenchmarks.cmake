# Shell benchmarks: a display-link tick of the real shell against a bare EGL
# frame, and a main-surface recreation against making the same GL objects.
add_executable(ShellBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ShellBenchmarks.cpp)
target_link_libraries(ShellBenchmarks PRIVATE velto_shell velto_kit_testhost benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ShellBenchmarks)
