# Files benchmarks: memory files against memcpy, and archive reads against the
# plain decoders over the same blocks.
add_executable(FilesBenchmarks ${CMAKE_CURRENT_LIST_DIR}/FilesBenchmarks.cpp)
target_link_libraries(FilesBenchmarks PRIVATE velto_loading benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(FilesBenchmarks)
# Archive reads against the plain decoders (archive area).
target_sources(FilesBenchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ArchiveBenchmarks.cpp)
# The loaded-object queue across two threads against memcpy (loading area).
target_sources(FilesBenchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LoadedObjectQueueBenchmarks.cpp)
# Opening a serialized file against copying its metadata (serialized area).
target_sources(FilesBenchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SerializedFileBenchmarks.cpp)
target_link_libraries(FilesBenchmarks PRIVATE velto_writer)
# Loading objects through the persistent manager against fread (persistent area).
target_sources(FilesBenchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PersistentManagerBenchmarks.cpp)
# Scene loads through the loading thread against a whole-file load, and the
# unused-asset pass against a walk of the ID map (loading area; a program of
# its own, since it sets up the object model itself).
add_executable(LoadingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/LoadingBenchmarks.cpp)
target_link_libraries(LoadingBenchmarks PRIVATE velto_loading velto_writer benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(LoadingBenchmarks)
# A bundle streamed through the load operation against the converter alone
# (asset-bundle area).
target_sources(FilesBenchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BundleStreamBenchmarks.cpp)
