# Engine-services benchmarks: a direct read of the player settings against
# memcpy of their stored bytes; destroying a hierarchy on the deletion thread
# against inline; adding a Camera with the rules against without.
add_executable(ServicesBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ServicesBenchmarks.cpp)
target_link_libraries(ServicesBenchmarks PRIVATE velto_services benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ServicesBenchmarks)

# Indexing a disk cache of 1,000 entries against nftw over the same tree; the
# resource path lookup over 10,000 keys against std::multimap::equal_range;
# UTF-16 to UTF-8 of 1 MB of mixed text against iconv.
add_executable(ServicesLookupBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ServicesLookupBenchmarks.cpp)
target_link_libraries(ServicesLookupBenchmarks PRIVATE velto_services benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(ServicesLookupBenchmarks)
