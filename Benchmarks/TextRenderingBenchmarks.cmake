# Text benchmarks: rasterising and packing 500 glyphs into a dynamic font's
# atlas against bare FreeType loading and rendering of the same glyphs, and
# the layout of 2,000 characters against a memcpy of the vertices it writes.
add_executable(TextRenderingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/TextRenderingBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(TextRenderingBenchmarks PRIVATE velto_textrendering benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(TextRenderingBenchmarks)
