# Social and notification benchmarks: a 50-entry remote payload converted to
# a script Hashtable by RemoteNotification.userInfo against building the same
# Hashtable directly; the game centre's per-frame result delivery with an
# empty queue against an empty phase.
add_executable(SocialBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SocialBenchmarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpaqueVirtualCall.cpp)
target_link_libraries(SocialBenchmarks PRIVATE velto_icalls velto_social velto_veltoengine benchmark::benchmark
                      velto_memory_route_labels)
velto_apply_warnings(SocialBenchmarks)
