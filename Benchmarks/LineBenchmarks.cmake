# Line geometry: BuildLineGeometry of 200 lines of 20 points against a memcpy
# of the same vertex bytes; four-wide gradient evaluation against four scalar
# evaluations.
add_executable(LineBenchmarks ${CMAKE_CURRENT_LIST_DIR}/LineBenchmarks.cpp)
target_link_libraries(LineBenchmarks PRIVATE velto_renderers benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(LineBenchmarks)
